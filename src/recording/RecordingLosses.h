#pragma once

#include <juce_core/juce_core.h>

/** What a recording lost on its way to disk, kept so that the result can say so.

    The message thread fills it while the recording runs (gaps in the source, the reason the
    recording was cut short); the recorder adds the frames it had to drop. It is taken with the
    raw file at the stop and read when the finishing job's result arrives.
*/
struct RecordingLosses
{
    /** The recording ended before the user stopped it (a failed write, a change of rate or source). */
    bool cut = false;
    juce::String cutReason;

    /** Frames that reached the recorder but never the file. */
    juce::int64 droppedFrames = 0;

    /** Interruptions of the source while recording, and their length in all. */
    int gaps = 0;
    double gapSeconds = 0.0;

    double sampleRate = 0.0;

    bool any() const noexcept   { return cut || droppedFrames > 0 || gaps > 0; }
};

/** The words added to a finished recording's result, empty when nothing was lost. */
juce::String describeLosses (const RecordingLosses& losses);
