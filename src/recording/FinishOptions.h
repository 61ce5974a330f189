#pragma once

/** What the finishing job is told; the caller fills every field from the settings. */
struct FinishOptions
{
    bool normalize = false;            // automatic volume: gain towards the target and the limiter
    bool onlyUp = false;               // the gain is never negative
    double target = -14.0;             // loudness target, LUFS
    double truePeakCeilingDb = -1.0;   // the limiter runs 0.1 dB below this
    bool wav = true;                   // write the final 24-bit WAV
    bool mp3 = false;                  // write the final 320 kbps MP3
    bool keepOriginal = false;         // move the raw recording into "Originales" instead of deleting it
};
