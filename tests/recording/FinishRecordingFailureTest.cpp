/*
 * Runs finishRecording through a list of failure cases and checks that a failed job keeps the raw
 * recording whole and leaves nothing under a final name. Each case starts from an emptied scratch
 * folder and writes three seconds of stereo noise as the raw float WAV. It then provokes one
 * failure: a FileSizeLimit that cuts writes past a byte count while it exists, a dangling symbolic
 * link on an output name, or a folder in place of the markers file. The result's ok flag and
 * message are compared with the case. In the last case only the MP3 cannot be created while a WAV
 * is asked for, and the job succeeds.
 */
#include "recording/AudioFiles.h"
#include "recording/FinishRecording.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace testaudio;

namespace
{
// The raw name ends in _original; the final names in the cases drop that suffix.
const char* rawName = "NUVARO_2025-03-01_14-05-09_original.wav";
} // namespace

class FinishRecordingFailure : public TempHomeTest
{
};

TEST_F (FinishRecordingFailure, FailedOutputKeepsTheRawRecordingAndLeavesNoFinalFile)
{
    struct Case
    {
        const char* name;
        bool wav, mp3, keepOriginal;
        rlim_t limit;             // 0: no limit
        const char* blockedName;  // a dangling link under this output name makes it impossible to open
        bool ok;
        const char* message;
    };

    // Three seconds at 48 kHz: the final WAV needs about 860 kB and the MP3 about 120 kB.
    const Case cases[] = {
        { "WAV cut off, MP3 too",          true,  true,  false, 200000, nullptr, false, "No se pudo escribir el WAV final" },
        { "WAV cut off, raw to be kept",   true,  false, true,  200000, nullptr, false, "No se pudo escribir el WAV final" },
        { "WAV cut off in its last block", true,  false, false, 860000, nullptr, false, "No se pudo escribir el WAV final" },
        { "MP3 cut off",                   false, true,  false, 50000,  nullptr, false, "No se pudo escribir el MP3 final" },
        { "MP3 cut off near its end",      false, true,  true,  115000, nullptr, false, "No se pudo escribir el MP3 final" },
        { "MP3 impossible, no WAV",        false, true,  false, 0, "NUVARO_2025-03-01_14-05-09.mp3", false, "No se pudo crear el MP3 final" },
        { "WAV impossible",                true,  true,  false, 0, "NUVARO_2025-03-01_14-05-09.wav", false, "No se pudo crear el WAV final" },
        { "markers file impossible",       true,  false, false, 0, nullptr, false, "No se pudo escribir el archivo de marcas" },
        // With the WAV written the job goes on without an MP3 that cannot be opened.
        { "MP3 impossible beside the WAV", true,  true,  false, 0, "NUVARO_2025-03-01_14-05-09.mp3", true, "" },
    };

    for (const auto& c : cases)
    {
        // Emptied for each case, so one case's leftovers cannot pass for another's outputs.
        scratch().deleteRecursively();
        scratch().createDirectory();

        const auto raw = scratch().getChildFile (rawName);
        writeFloatWav (raw, 48000.0, 2, 48000 * 3, [] (juce::int64 i, int ch) { return 0.3f * noise (i, ch); });
        const auto rawSize = raw.getSize();

        // The link points into a folder that does not exist, so it dangles and opening its name
        // for writing fails.
        if (c.blockedName != nullptr)
            ASSERT_TRUE (juce::File ("/nonexistent-nuvaro-folder/x").createSymbolicLink (scratch().getChildFile (c.blockedName), true));

        // Only the markers case puts a folder here, made by creating a file inside it.
        const auto markersFile = scratch().getChildFile ("NUVARO_2025-03-01_14-05-09_marcas.txt");

        // A folder with something in it cannot be replaced by the markers file.
        if (juce::String (c.message).contains ("marcas"))
            markersFile.getChildFile ("inside").create();

        FinishOptions options;
        options.normalize = true;
        options.target = -14.0;
        options.wav = c.wav;
        options.mp3 = c.mp3;
        options.keepOriginal = c.keepOriginal;

        nuv::FinishResult result;

        {
            // The limit exists only around finishRecording, so the size and listing checks below
            // run without it.
            std::unique_ptr<FileSizeLimit> limit;

            if (c.limit > 0)
                limit = std::make_unique<FileSizeLimit> (c.limit);

            result = finishRecording (raw, { 1.0 }, options, {});
        }

        EXPECT_EQ (result.ok, c.ok) << c.name;
        EXPECT_EQ (result.message, c.message) << c.name;

        if (c.ok)
        {
            EXPECT_TRUE (juce::File (result.wavFile).existsAsFile()) << c.name;
            // The MP3 could not be opened, so no MP3 path is reported.
            EXPECT_TRUE (result.mp3File.isEmpty()) << c.name;
            continue;
        }

        // The raw recording is where it was, whole.
        EXPECT_TRUE (raw.existsAsFile()) << c.name;
        EXPECT_EQ (raw.getSize(), rawSize) << c.name;
        // Even with keepOriginal set, the raw recording was not moved, and movedOriginal still
        // names its own path.
        EXPECT_EQ (result.movedOriginal, raw.getFullPathName()) << c.name;
        EXPECT_FALSE (scratch().getChildFile ("Originales").exists()) << c.name;

        // Nothing that could not be completed stays under a final name.
        for (const auto& file : scratch().findChildFiles (juce::File::findFiles, false))
        {
            // In the markers case the WAV was finished before the markers file failed, so a
            // complete WAV may stay.
            const bool completeWav = juce::String (c.message).contains ("marcas") && file.getFileName() == "NUVARO_2025-03-01_14-05-09.wav";
            // Symbolic links here are the case's own blocking links.
            EXPECT_TRUE (file == raw || file.isSymbolicLink() || completeWav) << c.name << ": " << file.getFileName();
        }
    }
}
