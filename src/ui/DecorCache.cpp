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

    g.fillAll (key.colours.c0);

    // Every pixel of the image is opaque, so a copy gives exactly the pixels of a drawing in place.
    // One copy per rectangle: clipping a single copy to the whole region would turn the clip into
    // an edge table, which costs more than the copies.
    for (const auto r : region)
        g.drawImage (image, r.getX(), r.getY(), r.getWidth(), r.getHeight(), r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

void DecorCache::render (const Key& key, const std::function<void (juce::Graphics&)>& paintDecor)
{
    current = key;
    valid = true;
    region.clear();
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
    // of tiles and then into taller rectangles by the list itself.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto plain = key.colours.c0.getPixelARGB().getNativeARGB();

    for (int ty = 0; ty < key.height; ty += tileSize)
    {
        const auto th = juce::jmin (tileSize, key.height - ty);
        int runStart = -1;

        for (int tx = 0; tx <= key.width; tx += tileSize)
        {
            bool differs = false;

            if (tx < key.width)
            {
                const auto tw = juce::jmin (tileSize, key.width - tx);

                for (int y = ty; y < ty + th && ! differs; ++y)
                {
                    const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getPixelPointer (tx, y));
                    differs = std::any_of (line, line + tw, [plain] (juce::uint32 p) { return p != plain; });
                }
            }

            if (differs && runStart < 0)
                runStart = tx;

            if (! differs && runStart >= 0)
            {
                region.addWithoutMerging ({ runStart, ty, juce::jmin (tx, key.width) - runStart, th });
                runStart = -1;
            }
        }
    }

    region.consolidate();
}
