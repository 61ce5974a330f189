#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's remembered state, kept in "ventana.json", and the rules of its three modes:
    the strip, the docked strip and the big view.

    The mode follows from the flags: big when isBig is set (whatever docked says), else docked when
    docked is set, else the free strip.
*/
struct WindowState
{
    enum class Mode
    {
        strip,
        docked,
        big
    };

    /** Size limits and bounds of one mode. */
    struct Layout
    {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        juce::Rectangle<int> bounds;
    };

    juce::Rectangle<int> stripBounds;   // "strip"; its height also gives the docked height
    juce::Rectangle<int> bigBounds;     // "big"
    bool isBig = false;                 // "isBig"
    bool pinned = true;                 // "pinned": always on top
    bool docked = false;                // "docked"

    Mode getMode() const noexcept;

    /** The current mode's size limits for the view on a display with the given user area: the
        mode's own, and no larger than the area (unless that is below the mode's minimum). The
        bounds are left empty.
    */
    Layout getLimits (juce::Rectangle<int> userArea) const noexcept;

    /** The current mode's limits and bounds inside the given user area, for a window with the
        given native frame. A stored rectangle that is not usable there is replaced by the mode's
        default; either is fitted to the limits and the area and stored in its place.
    */
    Layout computeLayout (juce::Rectangle<int> userArea, juce::BorderSize<int> frame = {});

    /** The rectangle with its size brought within the limits and, frame included, within the size
        of the user area. Made as wide or as high as the area allows, it is also moved onto it.
    */
    static juce::Rectangle<int> fitToLimits (juce::Rectangle<int> r, const Layout& limits,
                                             juce::Rectangle<int> userArea, juce::BorderSize<int> frame = {}) noexcept;

    /** Keeps the window's bounds as the current mode's rectangle; a docked window keeps nothing. */
    void storeBounds (juce::Rectangle<int> windowBounds) noexcept;

    /** Takes the fields from a parsed file; anything but an object changes nothing. */
    void readFrom (const juce::var& json);

    /** The five keys, in the file's order. */
    juce::var toVar() const;

    /** Reads "ventana.json"; a missing or malformed file leaves every field as it is. */
    void load();

    /** Writes "ventana.json" through a temporary file; false when it could not be written. */
    bool save() const;

    static juce::File getFile();

    /** An array of exactly four numbers (x, y, width, height), or an empty rectangle. */
    static juce::Rectangle<int> rectangleFromVar (const juce::var& object, const juce::Identifier& key);
    static juce::var rectangleToVar (juce::Rectangle<int> r);

    /** A stored rectangle is usable when it is not empty and shares at least one pixel with the
        user area (touching along an edge is not enough).
    */
    static bool isUsable (juce::Rectangle<int> r, juce::Rectangle<int> userArea) noexcept;
};
