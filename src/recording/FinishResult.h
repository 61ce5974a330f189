#pragma once

#include <juce_core/juce_core.h>

namespace nuv
{

/** What the finishing job returns. The defaults are also the state the job starts from. */
struct FinishResult
{
    bool ok = false;                  // every output asked for was written completely
    juce::String wavFile;             // the final WAV; empty when the WAV output is off
    juce::String mp3File;             // the final MP3; empty when no MP3 was written
    juce::String movedOriginal;       // where the raw recording is after the job
    double loudnessIn = -100.0;       // integrated loudness of the raw recording, LUFS
    double loudnessOut = -100.0;      // integrated loudness of the final WAV, LUFS
    double gainDb = 0.0;              // gain the job applied
    double durationSeconds = 0.0;     // length of the raw recording
    juce::String message;             // failure text; empty on success
};

/** The file a successful result names and shows: the MP3 when its path is set and the file is
    there, else the WAV (also when the MP3 has been deleted since).
*/
inline juce::String getSavedFile (const FinishResult& result)
{
    return result.mp3File.isNotEmpty() && juce::File (result.mp3File).existsAsFile() ? result.mp3File : result.wavFile;
}

} // namespace nuv
