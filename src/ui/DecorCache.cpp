#include "ui/DecorCache.h"

#include <algorithm>

namespace
{
bool haveSameColours (const Theme& a, const Theme& b) noexcept
{
    return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2 && a.c3 == b.c3 && a.c4 == b.c4 && a.c5 == b.c5
        && a.c6 == b.c6 && a.gradient == b.gradient && a.g0 == b.g0 && a.g1 == b.g1 && a.g2 == b.g2
        && a.c7 == b.c7 && a.c8 == b.c8 && a.light == b.light;
}

/** The side of the square tiles in which the image is compared with its background. */
constexpr int tileSize = 8;
} // namespace

bool DecorCache::Key::operator== (const Key& other) const noexcept
{
    return width == other.width && height == other.height && haveSameColours (colours, other.colours)
        && meterTarget == other.meterTarget && hoveredButton == other.hoveredButton
        && smallButtons == other.smallButtons;
}

void DecorCache::draw (juce::Graphics& g, const Key& key, const std::function<void (juce::Graphics&)>& paintDecor)
{
    if (! valid || key != current)
        render (key, paintDecor);

    // Only what the frame repaints is drawn, and each pixel once: the tiles that hold decor are
    // copied, the rest is filled. Every pixel of the image is opaque, so a copy gives exactly the
    // pixels of a drawing in place, over whatever lay there. One call per rectangle: clipping a
    // single call to a whole list would turn the clip into an edge table, which costs more.
    const auto clip = g.getClipBounds();
    const auto inClip = [&g, clip] (juce::Rectangle<int> r)
    {
        r = r.getIntersection (clip);
        return ! r.isEmpty() && g.clipRegionIntersects (r) ? r : juce::Rectangle<int>();
    };

    g.setColour (key.colours.c0);

    for (const auto r : background)
        if (const auto part = inClip (r); ! part.isEmpty())
            g.fillRect (part);

    for (const auto r : region)
        if (const auto part = inClip (r); ! part.isEmpty())
            g.drawImage (image, part.getX(), part.getY(), part.getWidth(), part.getHeight(),
                         part.getX(), part.getY(), part.getWidth(), part.getHeight());
}

void DecorCache::render (const Key& key, const std::function<void (juce::Graphics&)>& paintDecor)
{
    current = key;
    valid = true;
    region.clear();
    background.clear();
    ++renderCount;

    if (key.width <= 0 || key.height <= 0)
    {
        image = {};
        return;
    }

    if (! image.isValid() || image.getWidth() != key.width || image.getHeight() != key.height)
        image = juce::Image (juce::Image::ARGB, key.width, key.height, false);

    {
        juce::Graphics g (image);
        g.fillAll (key.colours.c0);
        paintDecor (g);
    }

    // The region: every tile that holds a pixel other than the background, merged along each row
    // of tiles and then into taller rectangles by the list itself; the background: all other tiles.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto plain = key.colours.c0.getPixelARGB().getNativeARGB();

    for (int ty = 0; ty < key.height; ty += tileSize)
    {
        const auto th = juce::jmin (tileSize, key.height - ty);
        int runStart = 0;
        bool runDiffers = false;

        for (int tx = 0; tx < key.width; tx += tileSize)
        {
            const auto tw = juce::jmin (tileSize, key.width - tx);
            bool differs = false;

            for (int y = ty; y < ty + th && ! differs; ++y)
            {
                const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getPixelPointer (tx, y));
                differs = std::any_of (line, line + tw, [plain] (juce::uint32 p) { return p != plain; });
            }

            if (tx > 0 && differs != runDiffers)
            {
                (runDiffers ? region : background).addWithoutMerging ({ runStart, ty, tx - runStart, th });
                runStart = tx;
            }

            runDiffers = differs;
        }

        (runDiffers ? region : background).addWithoutMerging ({ runStart, ty, key.width - runStart, th });
    }

    region.consolidate();
    background.consolidate();
}
