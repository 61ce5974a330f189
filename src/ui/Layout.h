#pragma once

#include <juce_graphics/juce_graphics.h>

/** The main view's panels for one size; worked out afresh for every paint and mouse event.
    Panels that the look does not show stay empty.
*/
struct Layout
{
    juce::Rectangle<float> rec;
    juce::Rectangle<float> scope;
    juce::Rectangle<float> loudnessStrip;
    juce::Rectangle<float> spectrum;
    juce::Rectangle<float> vu;
    juce::Rectangle<float> waveform;
    juce::Rectangle<float> loudnessPanel;
    bool showScope = true;
    bool showVU = true;

    /** From this view height on the big look applies; below it the strip. */
    static constexpr float bigLookHeight = 260.0f;

    static bool isBigLook (float viewHeight) noexcept   { return viewHeight >= bigLookHeight; }

    /** The panels of a view of this size. */
    static Layout compute (float width, float height) noexcept;

    /** The REC button inside the REC panel; a little taller in the big look. */
    static juce::Rectangle<float> getRecButton (juce::Rectangle<float> rec, bool bigLook) noexcept;

    /** Small button 0 (theme menu), 1 (strip or big) or 2 (main menu) at the panel's foot. */
    static juce::Rectangle<float> getSmallButton (juce::Rectangle<float> rec, int index) noexcept;

    /** Half-open: the left and top edges are inside, the right and bottom edges outside. */
    static bool contains (juce::Rectangle<float> area, juce::Point<float> p) noexcept;
};
