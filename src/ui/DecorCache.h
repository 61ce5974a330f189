#pragma once

#include "ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The part of the view's picture that stays the same from frame to frame (background, dividers,
    grids, scales and labels), kept as an image for one size, one set of colours and whatever else
    it was drawn from.

    A frame fills the background where the image is plain background and copies the region where
    it differs, both only inside the frame's clip: a plain fill is far cheaper per pixel than
    copying an image, and most of the view is background.
    Message thread only.
*/
class DecorCache
{
public:
    /** Everything the decor is drawn from. Two keys match when a new drawing would be the same. */
    struct Key
    {
        int width = 0;
        int height = 0;
        Theme colours {};
        double meterTarget = 0.0;
        int hoveredButton = -1;
        bool smallButtons = false;

        bool operator== (const Key& other) const noexcept;
        bool operator!= (const Key& other) const noexcept  { return ! operator== (other); }
    };

    /** Draws the decor into g's clip: from the image when the key matches the last one, else
        after drawing the image afresh with paintDecor over a fill of the key's background colour c0.
    */
    void draw (juce::Graphics& g, const Key& key, const std::function<void (juce::Graphics&)>& paintDecor);

    /** The decor as last drawn: ARGB, every pixel opaque; invalid before the first draw. */
    const juce::Image& getImage() const noexcept    { return image; }

    /** The number of times the image was drawn afresh; for tests. */
    int getRenderCount() const noexcept     { return renderCount; }

    /** The region copied from the image each frame; for tests and the benchmark. */
    const juce::RectangleList<int>& getRegion() const noexcept     { return region; }

private:
    void render (const Key& key, const std::function<void (juce::Graphics&)>& paintDecor);

    Key current;
    bool valid = false;
    juce::Image image;
    juce::RectangleList<int> region, background;
    int renderCount = 0;
};
