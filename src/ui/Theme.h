#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** One named colour set of the view. Every colour is opaque; the painting takes alphas from it.

    c0 background, c1 dividers and tracks, c2 labels, c3 main values and lines, c4 target marks,
    c5 record and alert colour, c6 the fill under the spectrum; c7 and c8 are the waveform's
    colours at brightness 0 and 1. The gradient colours are read only when `gradient` is set.
    A light theme draws the marks on the filled REC button in white and the VU needle in red.
*/
struct Theme
{
    const char* name;   // UTF-8, upper case
    juce::Colour c0, c1, c2, c3, c4, c5, c6;
    bool gradient;
    juce::Colour g0, g1, g2;
    juce::Colour c7, c8;
    bool light;
};

inline constexpr int numThemes = 8;

/** The eight themes, built once and never changed; the settings' `theme` indexes it. */
const std::array<Theme, numThemes>& getThemes();

/** A theme's name as text (the table holds UTF-8 bytes: "ÁMBAR", "NEÓN"). */
juce::String getThemeName (const Theme& theme);

/** The cross-fade between two themes at progress x (0 = from, 1 = to).

    Name and light flag come from the nearer theme (x = 0.5 takes `to`). A side without a
    gradient takes part in the gradient with its fill colour c6, so a fade into or out of a
    gradient theme shows the gradient from the first frame.
*/
Theme blendThemes (const Theme& from, const Theme& to, float x);
