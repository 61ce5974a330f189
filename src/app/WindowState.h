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

    /** The current mode's limits and bounds inside the given user area. A stored rectangle that is
        not usable there is replaced by the mode's default, which is stored in its place.
    */
    Layout computeLayout (juce::Rectangle<int> userArea);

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
