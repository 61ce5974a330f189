#include "recording/RecordingStream.h"

#include "platform/WriteFailure.h"

void DiskWrites::reset() noexcept
{
    dataBytes.store (0);
    failed.store (false);
    failure.clear();
    nameLost.store (false);
    folderDeleted = false;
    restored = juce::File();
}

//==============================================================================
RecordingStream::RecordingStream (const juce::File& fileToWrite, DiskWrites& diskReport)
    : file (fileToWrite),
      out (std::make_unique<juce::FileOutputStream> (fileToWrite, 0)),   // no buffer: each write reaches the system at once
      held (std::make_unique<HeldFile> (fileToWrite)),
      report (diskReport)
{
    end = out->getPosition();
}

RecordingStream::~RecordingStream()
{
    // The WAV writer has just completed the header: the last moment to keep a nameless file.
    keepName();
}

void RecordingStream::markDataStart()
{
    dataStart = out->getPosition();
}

void RecordingStream::flush()
{
    // Nothing is buffered here, and a sync to the platter on every header update would stall the
    // writer for nothing: a killed program loses no byte that write() already handed over.
}

void RecordingStream::keepName()
{
    if (report.nameLost.load() || ! held->isHeld() || held->isNamedBy (file))
        return;

    const auto folder = file.getParentDirectory();
    report.folderDeleted = ! folder.isDirectory();

    // Its own name, unless something new has taken it.
    const auto place = file.exists() ? file.getNonexistentSibling() : file;
    const auto position = out->getPosition();

    if (folder.createDirectory().wasOk() && held->copyTo (place, end))
    {
        auto moved = std::make_unique<juce::FileOutputStream> (place, 0);

        if (moved->openedOk() && moved->setPosition (position))
        {
            out = std::move (moved);
            held = std::make_unique<HeldFile> (place);
            file = place;
            report.restored = place;
        }
        else
        {
            place.deleteFile();
        }
    }

    report.nameLost.store (true);
}

bool RecordingStream::setPosition (juce::int64 newPosition)
{
    // The WAV writer's periodic header update ends with this seek back to the audio's end; the
    // header is current, so a copy made now reads whole.
    const bool headerUpdated = dataStart >= 0 && out->getPosition() <= dataStart && newPosition > dataStart;

    if (! out->setPosition (newPosition))
        return false;

    if (headerUpdated)
        keepName();

    return true;
}

juce::int64 RecordingStream::getPosition()
{
    return out->getPosition();
}

bool RecordingStream::write (const void* data, size_t numBytes)
{
    const auto from = out->getPosition();
    const auto to = from + (juce::int64) numBytes;

    // After a failure nothing may grow the file past what is known to be good.
    if (failed && to > end)
        return false;

    if (! out->write (data, numBytes))
    {
        // A short write says nothing of its cause; writing the rest once more does.
        if (out->getStatus().wasOk())
        {
            const auto done = out->getPosition() - from;

            if (done > 0 && done < (juce::int64) numBytes)
                out->write (static_cast<const char*> (data) + done, numBytes - (size_t) done);
        }

        fail();
        return false;
    }

    end = juce::jmax (end, to);

    if (dataStart >= 0 && to > dataStart)
        report.dataBytes.store (juce::jmax (report.dataBytes.load(), to - dataStart));

    return true;
}

void RecordingStream::fail()
{
    if (failed)
        return;

    failed = true;

    // Writes only ever append or rewrite the header, so whatever part of the failed write landed
    // lies past the end of the last complete one and is cut away.
    const auto status = out->getStatus();
    out->setPosition (end);
    out->truncate();

    // The framework's stream refuses every write after its first failure; the header still has
    // to be completed, so the file is opened afresh.
    out = std::make_unique<juce::FileOutputStream> (file, 0);

    // The volume tells a full disk from other failures better than the error code, which a size
    // limit shares with it on some systems.
    if (file.getBytesFreeOnVolume() < 1024 * 1024)
        report.failure = "disco lleno";
    else if (status.failed())
        report.failure = WriteFailure::describe (status.getErrorMessage());
    else
        report.failure = "error de escritura";

    report.failed.store (true);
}
