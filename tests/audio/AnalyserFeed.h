#pragma once

#include "audio/Analyser.h"

#include <cmath>
#include <functional>
#include <vector>

/** Drives an analyser the way the view does: one tick of 1/60 s at a time, with the frames
    that arrive during a tick pushed into the FIFO just before it.
*/
struct AnalyserFeed
{
    using Generator = std::function<void (long long frame, float& left, float& right)>;

    Analyser& analyser;
    double rate;
    long long frame = 0;
    double pending = 0.0;
    std::vector<float> left, right;

    AnalyserFeed (Analyser& a, double sampleRate) : analyser (a), rate (sampleRate)
    {
        analyser.prepare (sampleRate);
    }

    /** Runs the given number of ticks; frames per tick follow the rate (800 at 48 kHz). */
    void ticks (int count, const Generator& generate)
    {
        for (int t = 0; t < count; ++t)
        {
            pending += rate / 60.0;
            const auto n = (int) pending;
            pending -= n;

            left.resize ((size_t) n);
            right.resize ((size_t) n);

            for (int i = 0; i < n; ++i)
                generate (frame++, left[(size_t) i], right[(size_t) i]);

            analyser.pushSamples (left.data(), right.data(), n);
            analyser.update (1.0 / 60.0);
        }
    }

    void seconds (double duration, const Generator& generate)
    {
        ticks ((int) std::lround (duration * 60.0), generate);
    }

    /** A sine of the given frequency and peak amplitude on the channels asked for. */
    Generator sine (double frequency, double amplitude, bool onLeft = true, bool onRight = true) const
    {
        const double step = 2.0 * 3.14159265358979323846 * frequency / rate;

        return [=] (long long n, float& l, float& r)
        {
            const auto x = (float) (amplitude * std::sin (step * (double) n));
            l = onLeft ? x : 0.0f;
            r = onRight ? x : 0.0f;
        };
    }

    static Generator silence()
    {
        return [] (long long, float& l, float& r) { l = r = 0.0f; };
    }
};

inline double decibelsToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}
