/*
 * Checks nuv::getSavedFile, which gives the MP3 path when that path names an existing file,
 * otherwise the WAV path, otherwise an empty string.
 */
#include "recording/FinishResult.h"
#include "support/TempHome.h"

class FinishResultTest : public TempHomeTest
{
};

TEST_F (FinishResultTest, SavedFileIsTheMp3OnlyWhileItExists)
{
    const auto wav = scratch().getChildFile ("take.wav");
    const auto mp3 = scratch().getChildFile ("take.mp3");
    const auto gone = scratch().getChildFile ("gone.mp3");
    ASSERT_TRUE (wav.replaceWithText ("w"));
    ASSERT_TRUE (mp3.replaceWithText ("m"));

    // An MP3 deleted after finishing, or an MP3 path that is a folder, falls back to the WAV.
    // Every WAV path used here exists on disk.
    const struct
    {
        const char* what;
        juce::String wavFile, mp3File, expected;
    } cases[] = {
        { "both written", wav.getFullPathName(), mp3.getFullPathName(), mp3.getFullPathName() },
        { "MP3 only", {}, mp3.getFullPathName(), mp3.getFullPathName() },
        { "WAV only", wav.getFullPathName(), {}, wav.getFullPathName() },
        { "MP3 deleted since", wav.getFullPathName(), gone.getFullPathName(), wav.getFullPathName() },
        { "MP3 path is a folder", wav.getFullPathName(), scratch().getFullPathName(), wav.getFullPathName() },
        { "nothing", {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        nuv::FinishResult result;
        result.ok = true;
        result.wavFile = c.wavFile;
        result.mp3File = c.mp3File;
        EXPECT_EQ (nuv::getSavedFile (result), c.expected) << c.what;
    }
}
