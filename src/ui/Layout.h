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

    /** The narrowest loudness panel of the big look: its value boxes end 408 pixels in. */
    static constexpr float minLoudnessPanelWidth = 408.0f;

    /** The REC button inside the REC panel; a little taller in the big look, and higher up in a
        strip lower than 114 pixels.
    */
    static juce::Rectangle<float> getRecButton (juce::Rectangle<float> rec, bool bigLook) noexcept;

    /** The top of the REC panel's text rows, 6 pixels under the button (a little less in the
        lowest strips), so that they clear the small buttons at the panel's foot.
    */
    static float getRecRowBase (juce::Rectangle<float> rec, bool bigLook) noexcept;

    /** The foot of the REC panel's two rows, 28 pixels under their top. */
    static float getRecRowsBottom (juce::Rectangle<float> rec, bool bigLook) noexcept;

    /** Whether the REC panel's second row fits above the small buttons' glyphs, which reach 22
        pixels above the panel's foot: not in the lowest strips (below 90 pixels), which show the
        first row alone.
    */
    static bool hasRecSecondRow (juce::Rectangle<float> rec, bool bigLook) noexcept;

    /** How many pixels a strip's REC panel lacks for its button, rows and small buttons: 0 from
        114 pixels up, at most 24.
    */
    static float getRecShortfall (juce::Rectangle<float> rec) noexcept;

    /** Small button 0 (theme menu), 1 (strip or big) or 2 (main menu) at the panel's foot. */
    static juce::Rectangle<float> getSmallButton (juce::Rectangle<float> rec, int index) noexcept;

    /** Half-open: the left and top edges are inside, the right and bottom edges outside. */
    static bool contains (juce::Rectangle<float> area, juce::Point<float> p) noexcept;
};
