/*
 * Drives nuv::Impl through whole recordings with synthetic audio. makeView sets normalised WAV
 * plus MP3 output, pushSeconds feeds sine blocks through pushAudio while pacing itself against the
 * writer, and toggleRecording starts a recording and later hands the raw file to a finish thread.
 * The thread's progress and result reach the view only as posted messages, so tests pump the
 * message loop until finishing clears. The cases cover toast texts and expiry times, markers,
 * finish options, quitting, destroying the view mid-job, reports after the view is gone, and disk
 * failures from a file size limit or a deleted folder.
 */
#include "recording/AudioFiles.h"
#include "recording/MarkersFile.h"
#include "support/Expiry.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"
#include "support/NoSoundServer.h"
#include "support/QuietView.h"
#include "support/TempHome.h"
#include "ui/FinishThread.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Fixed UTF-8 pieces of the expected toasts: saved begins every success text, and volume sits
// between the file name and the gain.
const juce::String saved (juce::CharPointer_UTF8 ("Guardado \xe2\x9c\x93 "));
const juce::String volume (juce::CharPointer_UTF8 ("  \xc2\xb7  volumen "));

// pushed counts every frame fed in a test, so the sine's phase carries on across calls and totals
// can be compared with files on disk.
class ImplRecording : public TempHomeTest
{
protected:
    /** A quiet view: no timer, no audio but the test's, both outputs, raw recording deleted. */
    std::unique_ptr<nuv::Impl> makeView()
    {
        auto view = makeQuietView();
        // Tests change these per case; keepOriginal false is why the raw file is gone after a
        // successful finish.
        view->settings.normalize = true;
        view->settings.onlyUp = false;
        view->settings.target = -14.0;
        view->settings.wav = true;
        view->settings.mp3 = true;
        view->settings.keepOriginal = false;
        return view;
    }

    /** Feeds a 1 kHz sine of the given peak in blocks of 10 ms, as the capture would, and lets
        the writer keep up, so that every frame of a recording reaches the file: a block waits
        while half the writer's buffer is still on its way to the disk.
    */
    void pushSeconds (nuv::Impl& view, double seconds, float peak = 0.1f)
    {
        // At 48000 Hz a block is 480 frames, so 1.0 s gives 48000 frames in 100 blocks and 0.0 s
        // pushes nothing.
        const int blockFrames = (int) (view.analyserRate / 100.0);
        std::vector<float> block ((size_t) blockFrames);
        const auto frames = (juce::int64) (seconds * view.analyserRate);
        const auto before = view.recorder.samplesWritten.load();

        for (juce::int64 done = 0; done < frames; done += blockFrames)
        {
            // The last block is shortened when needed, so exactly frames frames are pushed.
            const int n = (int) std::min ((juce::int64) blockFrames, frames - done);

            for (int i = 0; i < n; ++i)
                block[(size_t) i] = testaudio::sine (pushed + i, 1000.0, view.analyserRate, peak);

            // The deadline bounds the wait, so a stuck writer cannot hang the test.
            const auto end = msNow() + (juce::uint32) patientMs;

            // Waits while more than fifoFrames / 2 written frames are not yet on disk; it stops
            // early if the recording has ended, for example after a write failure.
            while (view.recorder.recording.load()
                   && view.recorder.samplesWritten.load() - view.recorder.getFramesOnDisk() > Recorder::fifoFrames / 2
                   && msNow() < end)
                juce::Thread::sleep (1);

            view.pushAudio (block.data(), block.data(), n);
            pushed += n;
        }

        // The check applies only while still recording, because a recording ended by a failure
        // stops counting frames partway.
        if (view.recorder.recording.load())
            ASSERT_EQ (view.recorder.samplesWritten.load() - before, frames);
    }

    static juce::File finalFile (const juce::File& raw, const char* extension)
    {
        // Drops every "_original" from the raw name and appends the extension, so "X_original.wav"
        // with "_marcas.txt" gives "X_marcas.txt" beside it.
        return raw.getSiblingFile (raw.getFileNameWithoutExtension().replace ("_original", "") + extension);
    }

    NoSoundServer noServer;
    juce::int64 pushed = 0;
};
} // namespace

TEST_F (ImplRecording, TheRoadOfOneRecording)
{
    auto view = makeView();

    // A loud moment before the recording; the programme measurements start again with it.
    pushSeconds (*view, 0.5, 0.9f);
    view->tick (nuv::Impl::tickSeconds);
    EXPECT_GT (view->analyser.truePeakMax, -3.0f);

    // A status shown before REC must be cleared by starting the recording.
    view->showStatus ("antes", true, 60000);
    view->toggleRecording();

    ASSERT_TRUE (view->recorder.recording.load()) << view->toastText;
    EXPECT_TRUE (view->isBusy());
    EXPECT_FALSE (view->isStatusShowing());
    EXPECT_EQ (view->analyser.truePeakMax, -100.0f);
    EXPECT_EQ (view->recorder.sampleRate, view->analyserRate);
    EXPECT_EQ (view->recorder.file.getParentDirectory(), view->settings.getRecordingsFolder());

    pushSeconds (*view, 1.0);
    // The marker lands after 1.0 s of recorded frames, so the text says 00:01.
    view->addMarker();
    EXPECT_EQ (view->toastText, "Marca 1 en 00:01");
    pushSeconds (*view, 1.0);

    view->toggleRecording();
    const auto raw = view->recorder.file;
    // The pointer is kept to show that later REC presses leave the same job in place.
    auto* thread = view->finishThread.get();

    ASSERT_NE (thread, nullptr);
    EXPECT_EQ (thread->getThreadName(), "NUVARO final");
    EXPECT_EQ (thread->rawFile, raw);
    EXPECT_EQ (thread->markers, std::vector<double> { 1.0 });
    EXPECT_FALSE (view->recorder.recording.load());
    EXPECT_TRUE (view->finishing);
    EXPECT_TRUE (view->isBusy());

    // REC while the job runs changes nothing and says nothing.
    view->toggleRecording();
    // setRecording (true) is ignored while finishing, just like toggleRecording.
    view->setRecording (true);
    EXPECT_FALSE (view->recorder.recording.load());
    EXPECT_EQ (view->finishThread.get(), thread);
    EXPECT_EQ (view->toastText, "Marca 1 en 00:01");

    // Busy until the result has reached the message thread, not merely until the job ended.
    ASSERT_TRUE (thread->waitForThreadToExit (60000));
    EXPECT_TRUE (view->isBusy());
    EXPECT_FALSE (view->lastResult.ok);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->finishing; }, patientMs));

    const auto& result = view->lastResult;
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_FALSE (view->isBusy());
    EXPECT_EQ (view->finishProgress, 1.0f);
    EXPECT_EQ (result.mp3File, finalFile (raw, ".mp3").getFullPathName());
    EXPECT_TRUE (finalFile (raw, "_marcas.txt").existsAsFile());
    EXPECT_FALSE (raw.exists());
    EXPECT_GT (result.gainDb, 0.0);
    // The gain is printed with one decimal and an explicit "+", so 6.04 shows as "+6.0 dB".
    EXPECT_EQ (view->toastText, saved + finalFile (raw, ".mp3").getFileName() + volume
                                    + "+" + juce::String (result.gainDb, 1) + " dB");
    EXPECT_FALSE (view->toastIsError);
    EXPECT_TRUE (view->isStatusShowing());

    // The next REC records afresh, without the last recording's markers.
    view->setRecording (true);
    EXPECT_TRUE (view->recorder.recording.load());
    EXPECT_TRUE (view->recorder.markerSeconds.empty());
    EXPECT_EQ (view->recorder.samplesWritten.load(), 0);
}

TEST_F (ImplRecording, FailuresAreShownAsErrorsAndLeaveTheViewReady)
{
    auto view = makeView();
    // A regular file in the path makes the folder impossible to create.
    const auto aFile = scratch().getChildFile ("a file");
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    // A recordings folder that cannot be made: shown for 4 s, nothing recorded.
    view->settings.folder = aFile.getChildFile ("Grabaciones").getFullPathName();
    auto before = msNow();
    view->toggleRecording();
    // Checks that the toast expires 4000 ms after the call, using the times taken around it.
    expectExpiry (view->toastExpiry, before, msNow(), 4000);
    EXPECT_FALSE (view->isBusy());
    EXPECT_EQ (view->toastText, "No se pudo crear la carpeta de grabaciones");
    EXPECT_TRUE (view->toastIsError);

    // A recording too short to finish: the job's text for 8 s, and REC starts anew.
    view->settings.folder = scratch().getFullPathName();
    view->toggleRecording();
    ASSERT_TRUE (view->recorder.recording.load());
    // 0.1 s of audio is too short for the job, which then fails with its own text.
    pushSeconds (*view, 0.1);
    before = msNow();
    view->toggleRecording();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->finishing; }, patientMs));
    expectExpiry (view->toastExpiry, before, msNow(), 8000);

    EXPECT_FALSE (view->lastResult.ok);
    EXPECT_EQ (view->toastText, "La grabacion es muy corta");
    EXPECT_TRUE (view->toastIsError);

    // After the failure, REC starts a recording again straight away.
    view->toggleRecording();
    EXPECT_TRUE (view->recorder.recording.load());
}

TEST_F (ImplRecording, SuccessTextNamesTheSavedFileAndTheVolume)
{
    auto view = makeView();
    // Both files exist on disk, while gone never does, so the text must fall back to the WAV name.
    const auto mp3 = scratch().getChildFile ("NUVARO_2025-03-01_14-05-09.mp3");
    const auto wav = scratch().getChildFile ("NUVARO_2025-03-01_14-05-09.wav");
    ASSERT_TRUE (mp3.replaceWithText ("mp3") && wav.replaceWithText ("wav"));
    const auto gone = scratch().getChildFile ("gone.mp3").getFullPathName();

    // Per case, the view's current normalize setting decides whether a volume part appears. A
    // loudnessIn of exactly -70 omits it while -69.99 shows it, a negative gain prints "-", and
    // 5.96 rounds to "+6.0".
    const struct
    {
        const char* name;
        juce::String mp3File;
        bool normalizeNow;
        double loudnessIn, gainDb;
        juce::String tail;
    } cases[] = {
        { "both outputs: the MP3", mp3.getFullPathName(), true, -20.0, 6.0, mp3.getFileName() + volume + "+6.0 dB" },
        { "no MP3: the WAV", {}, true, -20.0, 6.0, wav.getFileName() + volume + "+6.0 dB" },
        { "MP3 no longer on disk: the WAV", gone, true, -20.0, 6.0, wav.getFileName() + volume + "+6.0 dB" },
        { "automatic volume switched off meanwhile", mp3.getFullPathName(), false, -20.0, 6.0, mp3.getFileName() },
        { "switched on meanwhile", mp3.getFullPathName(), true, -23.0, 0.0, mp3.getFileName() + volume + "+0.0 dB" },
        { "silence at -70", mp3.getFullPathName(), true, -70.0, 0.0, mp3.getFileName() },
        { "just above -70", mp3.getFullPathName(), true, -69.99, 0.0, mp3.getFileName() + volume + "+0.0 dB" },
        { "negative gain", mp3.getFullPathName(), true, -10.5, -3.5, mp3.getFileName() + volume + "-3.5 dB" },
        { "rounded to one decimal", mp3.getFullPathName(), true, -20.0, 5.96, mp3.getFileName() + volume + "+6.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        nuv::FinishResult r;
        r.ok = true;
        r.wavFile = wav.getFullPathName();
        r.mp3File = c.mp3File;
        r.loudnessIn = c.loudnessIn;
        r.gainDb = c.gainDb;

        // Set first so the test can show that applyFinishResult clears it.
        view->finishing = true;
        view->settings.normalize = c.normalizeNow;
        const auto before = msNow();
        view->applyFinishResult (r);
        // Success texts stay for 8 s.
        expectExpiry (view->toastExpiry, before, msNow(), 8000);

        EXPECT_FALSE (view->finishing);
        EXPECT_EQ (view->lastResult.mp3File, c.mp3File);
        EXPECT_EQ (view->toastText, saved + c.tail);
        EXPECT_FALSE (view->toastIsError);
    }
}

TEST_F (ImplRecording, MarkersFollowTheFramesWritten)
{
    auto view = makeView();

    // A marker outside a recording stores nothing, flashes nothing and says nothing.
    view->addMarker();
    EXPECT_TRUE (view->recorder.markerSeconds.empty());
    EXPECT_EQ (view->markerFlashExpiry, 0u);
    EXPECT_TRUE (view->toastText.isEmpty());

    view->toggleRecording();
    ASSERT_TRUE (view->recorder.recording.load());

    const struct
    {
        double pushBefore;
        const char* text;
        const char* line;
    } steps[] = {
        { 0.0, "Marca 1 en 00:00", "Marca 1  00:00\r\n" },
        { 0.25, "Marca 2 en 00:00", "Marca 2  00:00\r\n" },
        { 1.5, "Marca 3 en 00:01", "Marca 3  00:01\r\n" },
    };

    double at = 0.0;
    std::vector<double> expected;
    juce::String lines;

    for (const auto& s : steps)
    {
        pushSeconds (*view, s.pushBefore);
        at += s.pushBefore;
        expected.push_back (at);

        const auto before = msNow();
        view->addMarker();
        const auto after = msNow();

        EXPECT_EQ (view->toastText, s.text);
        EXPECT_FALSE (view->toastIsError);
        // The marker toast lasts 2000 ms and the flash lasts 900 ms.
        expectExpiry (view->toastExpiry, before, after, 2000);
        expectExpiry (view->markerFlashExpiry, before, after, 900);

        // On disk beside the raw recording as soon as it is set, to outlive whatever comes next.
        lines << s.line;
        // The file grows by one CRLF-terminated line per marker.
        EXPECT_EQ (finalFile (view->recorder.file, "_marcas.txt").loadFileAsString(), lines);
    }

    EXPECT_EQ (view->recorder.markerSeconds, expected);
}

TEST_F (ImplRecording, FinishOptionsComeFromTheSettingsWithAtLeastOneFormat)
{
    auto view = makeView();

    const struct
    {
        bool wav, mp3, wantWav;
    } cases[] = {
        { true, true, true }, { true, false, true }, { false, true, false }, { false, false, true },
    };

    for (const auto& c : cases)
    {
        view->settings.wav = c.wav;
        view->settings.mp3 = c.mp3;
        // The other settings follow c.wav and c.mp3, so each case has a different mix and a
        // swapped field would show.
        view->settings.normalize = c.wav;
        view->settings.onlyUp = c.mp3;
        view->settings.keepOriginal = ! c.wav;
        view->settings.target = c.mp3 ? -16.0 : -23.0;

        const auto o = view->makeFinishOptions();
        EXPECT_EQ (o.wav, c.wantWav);
        EXPECT_EQ (o.mp3, c.mp3);
        EXPECT_EQ (o.normalize, c.wav);
        EXPECT_EQ (o.onlyUp, c.mp3);
        EXPECT_EQ (o.keepOriginal, ! c.wav);
        EXPECT_EQ (o.target, view->settings.target);
        // The ceiling is -1 dB whatever the settings say.
        EXPECT_EQ (o.truePeakCeilingDb, -1.0);
    }
}

TEST_F (ImplRecording, FinishBeforeQuitReturnsWithTheFilesWritten)
{
    enum class State { idle, recording, finishing };

    for (const auto state : { State::idle, State::recording, State::finishing })
    {
        SCOPED_TRACE ((int) state);
        auto view = makeView();
        // Each state gets its own folder, so the idle case's check that no folder was made is not
        // spoiled by the others.
        view->settings.folder = scratch().getChildFile (juce::String ((int) state)).getFullPathName();
        // Keeping the original moves the raw file into "Originales", as checked below.
        view->settings.keepOriginal = true;

        juce::File raw;

        if (state != State::idle)
        {
            view->toggleRecording();
            raw = view->recorder.file;
            pushSeconds (*view, 1.0);
            view->addMarker();
            pushSeconds (*view, 0.5);
        }

        if (state == State::finishing)
            view->toggleRecording();

        // finishBeforeQuit must leave this status and lastResult untouched.
        view->showStatus ("antes", false, 60000);
        view->finishBeforeQuit();

        EXPECT_FALSE (view->recorder.recording.load());
        EXPECT_EQ (view->toastText, "antes");
        EXPECT_FALSE (view->lastResult.ok);

        if (state == State::idle)
        {
            EXPECT_FALSE (view->isBusy());
            EXPECT_FALSE (view->settings.getRecordingsFolder().exists());
            continue;
        }

        const auto folder = raw.getParentDirectory();
        EXPECT_TRUE (finalFile (raw, ".wav").existsAsFile());
        EXPECT_TRUE (finalFile (raw, ".mp3").existsAsFile());
        EXPECT_TRUE (finalFile (raw, "_marcas.txt").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("Originales").getChildFile (raw.getFileName()).existsAsFile());
        // 1.0 s plus 0.5 s at 48000 Hz gives 72000 frames.
        EXPECT_EQ (testaudio::readWav (finalFile (raw, ".wav")).samples.getNumSamples(), 72000);

        // A live recording is finished on the calling thread, so no job is left behind.
        if (state == State::recording)
        {
            // Finished on the spot, in silence.
            EXPECT_FALSE (view->isBusy());
            EXPECT_EQ (view->finishThread, nullptr);
        }
        else
        {
            // The job ended; its result still comes through the message loop.
            EXPECT_FALSE (view->finishThread->isThreadRunning());
            EXPECT_TRUE (view->isBusy());
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->finishing; }, patientMs));
            EXPECT_TRUE (view->lastResult.ok);
        }
    }
}

TEST_F (ImplRecording, DestroyingTheViewNeverBreaksTheFiles)
{
    // While recording: the raw file as written, complete, and no job. While finishing: the job
    // runs to its end, and its reports find the view gone.
    for (const bool stopFirst : { false, true })
    {
        SCOPED_TRACE (stopFirst);
        auto view = makeView();
        view->settings.folder = scratch().getChildFile (stopFirst ? "finishing" : "recording").getFullPathName();

        view->toggleRecording();
        const auto raw = view->recorder.file;
        pushSeconds (*view, 3.0);

        if (stopFirst)
        {
            view->toggleRecording();
            ASSERT_TRUE (view->finishThread->isThreadRunning());
        }

        // The weak reference turns null once the view is destroyed.
        const juce::WeakReference<nuv::Impl> weak (view.get());
        view.reset();
        EXPECT_EQ (weak.get(), nullptr);

        // Whatever the job posted is delivered to nobody.
        pumpMessagesFor (200);

        if (stopFirst)
        {
            EXPECT_FALSE (raw.exists());
            // 3.0 s at 48000 Hz gives 144000 frames.
            EXPECT_EQ (testaudio::readWav (finalFile (raw, ".wav")).samples.getNumSamples(), 144000);
            EXPECT_TRUE (finalFile (raw, ".mp3").existsAsFile());
        }
        else
        {
            EXPECT_EQ (testaudio::readWav (raw).samples.getNumSamples(), 144000);
            // Only the raw file is in the folder, since no job ran.
            EXPECT_EQ (raw.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
    }
}

TEST_F (ImplRecording, ReportsReachTheViewOnlyWhileItExists)
{
    auto view = makeView();
    const juce::WeakReference<nuv::Impl> weak (view.get());

    nuv::FinishResult failed;
    failed.message = "No se pudo leer la grabacion";

    // Posted from another thread, as the job does.
    view->finishing = true;
    // Captures weak and failed by value and calls the static reports from another thread, as the
    // job does.
    std::thread job ([weak, failed]
                     {
                         nuv::Impl::onFinishProgress (weak, 0.5f);
                         nuv::Impl::onFinishDone (weak, failed);
                     });
    job.join();

    // After the join nothing has changed yet, because the reports are posted rather than applied
    // directly.
    EXPECT_EQ (view->finishProgress, 0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->finishing; }, patientMs));
    EXPECT_EQ (view->finishProgress, 0.5f);
    EXPECT_EQ (view->lastResult.message, failed.message);
    EXPECT_EQ (view->toastText, failed.message);

    // These are posted before the reset but delivered after it, and must land nowhere.
    nuv::Impl::onFinishProgress (weak, 0.75f);
    nuv::Impl::onFinishDone (weak, {});
    view.reset();
    pumpMessagesFor (100);
    EXPECT_EQ (weak.get(), nullptr);
}

TEST_F (ImplRecording, AFailedDiskWriteEndsTheRecordingAndSaysSo)
{
    // 300000 bytes hold about 0.78 s of the raw recording and all of its final WAV; 200 bytes
    // hold the header and no audio.
    const struct
    {
        const char* name;
        rlim_t limit;
        bool somethingSaved;
    } cases[] = {
        { "full after a while", 300000, true },
        { "full before the first frames", 200, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto view = makeView();
        view->settings.folder = scratch().getChildFile (c.name).getFullPathName();
        view->settings.mp3 = false;
        view->settings.normalize = false;
        std::vector<float> block (480);

        {
            // The limit holds until the end of this block, including the wait for the finish job.
            const FileSizeLimit limit (c.limit);
            view->toggleRecording();
            ASSERT_TRUE (view->recorder.recording.load()) << view->toastText;

            // Up to 300 blocks of 480 frames, 3 s at 48000 Hz, stopping once the failure ends the
            // recording.
            for (int i = 0; i < 300 && view->recorder.recording.load(); ++i)
            {
                for (int f = 0; f < 480; ++f)
                    block[(size_t) f] = testaudio::sine (pushed++, 1000.0, 48000.0, 0.1);

                view->pushAudio (block.data(), block.data(), 480);

                // The marker goes in after 41 blocks, 19680 frames or 0.41 s, which is inside what
                // fits on disk.
                if (i == 40)
                    view->addMarker();

                // The sleep lets the writer reach the disk, and the tick lets the view notice the
                // failure.
                juce::Thread::sleep (2);
                view->tick (nuv::Impl::tickSeconds);
            }

            // Ended by the failure, at once and as an error that names it.
            EXPECT_FALSE (view->recorder.recording.load());
            EXPECT_TRUE (view->toastIsError);
            // Either text is accepted, depending on where the failure surfaced.
            EXPECT_TRUE (view->toastText == "No se pudo escribir en el disco (archivo demasiado grande)"
                         || view->toastText == "No se pudo escribir la grabacion: archivo demasiado grande")
                << view->toastText;
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->finishing; }, patientMs));
        }

        const juce::File folder (view->settings.folder);

        if (! c.somethingSaved)
        {
            // Nothing left behind that would later fail to read.
            EXPECT_EQ (view->toastText, "No se pudo escribir la grabacion: archivo demasiado grande");
            EXPECT_EQ (view->finishThread, nullptr);
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
            continue;
        }

        // Saved, but not taken for whole; the marker within the file went through.
        ASSERT_TRUE (view->lastResult.ok) << view->lastResult.message;
        EXPECT_TRUE (view->toastIsError);
        EXPECT_TRUE (view->toastText.startsWith (saved)) << view->toastText;
        EXPECT_TRUE (view->toastText.endsWith ("grabacion cortada: no se pudo escribir en el disco (archivo demasiado grande)"))
            << view->toastText;

        const auto audio = testaudio::readWav (view->lastResult.wavFile);
        // At least 24000 frames (0.5 s) and fewer than 300000 / 8 = 37500 frames.
        EXPECT_GT (audio.samples.getNumSamples(), 24000);
        EXPECT_LT (audio.samples.getNumSamples(), 300000 / 8);
        // samplesWritten counts only frames that reached the final WAV.
        EXPECT_EQ (view->recorder.samplesWritten.load(), audio.samples.getNumSamples());
        ASSERT_EQ (view->finishThread->markers.size(), 1u);
        // The marker's frame position lies inside the saved audio.
        EXPECT_LE (view->finishThread->markers[0] * 48000.0, (double) audio.samples.getNumSamples());
    }
}

TEST_F (ImplRecording, TheResultTellsWhatTheRecordingLost)
{
    auto view = makeView();
    view->settings.normalize = false;

    nuv::FinishResult result;
    result.ok = true;
    result.wavFile = "/x/NUVARO_2025-03-01_14-05-09.wav";

    // 96000 dropped frames at 48000 Hz read as "2.0 s". Any loss turns even an ok result into an
    // error toast, and normalize is off, so no volume part appears.
    view->finishingLosses.droppedFrames = 96000;
    view->finishingLosses.sampleRate = 48000.0;
    view->applyFinishResult (result);
    EXPECT_EQ (view->toastText, saved + "NUVARO_2025-03-01_14-05-09.wav" + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "))
                                    + "se perdieron 2.0 s de audio");
    EXPECT_TRUE (view->toastIsError);

    // A failed job says so first, then what was lost.
    result.ok = false;
    result.message = "No se pudo escribir el WAV final";
    view->applyFinishResult (result);
    EXPECT_TRUE (view->toastText.startsWith ("No se pudo escribir el WAV final")) << view->toastText;
    EXPECT_TRUE (view->toastText.endsWith ("se perdieron 2.0 s de audio")) << view->toastText;
}

TEST_F (ImplRecording, ARecordingsFolderDeletedWhileRecordingEndsItAndKeepsIt)
{
    auto view = makeView();
    view->settings.folder = scratch().getChildFile ("recordings").getFullPathName();
    view->settings.mp3 = false;
    view->settings.normalize = false;
    const juce::File folder (view->settings.folder);

    view->toggleRecording();
    ASSERT_TRUE (view->recorder.recording.load()) << view->toastText;
    view->addMarker();
    pushSeconds (*view, 1.5);
    // The folder is deleted after 1.5 s have been pushed.
    ASSERT_TRUE (folder.deleteRecursively());

    // Noticed at a header update: ended at once, in words that say why.
    for (int i = 0; i < 500 && view->recorder.recording.load(); ++i)
    {
        pushSeconds (*view, 0.01);
        juce::Thread::sleep (2);
        view->tick (nuv::Impl::tickSeconds);
    }

    EXPECT_FALSE (view->recorder.recording.load());
    EXPECT_TRUE (view->toastIsError);
    EXPECT_EQ (view->toastText, "Se borro la carpeta de grabaciones");

    // Every frame kept, finished as usual in the folder made again, and not taken for whole.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->finishing; }, patientMs));
    ASSERT_TRUE (view->lastResult.ok) << view->lastResult.message;
    // The finished WAV sits in the recreated folder and holds every frame pushed.
    EXPECT_EQ (juce::File (view->lastResult.wavFile).getParentDirectory(), folder);
    EXPECT_EQ (testaudio::readWav (view->lastResult.wavFile).samples.getNumSamples(), pushed);
    EXPECT_TRUE (MarkersFile::forRawRecording (view->recorder.file).existsAsFile());
    EXPECT_TRUE (view->toastText.startsWith (saved)) << view->toastText;
    EXPECT_TRUE (view->toastText.endsWith ("grabacion cortada: se borro la carpeta de grabaciones")) << view->toastText;
}
