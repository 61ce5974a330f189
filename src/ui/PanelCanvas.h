#pragma once

#include "ui/DecorCache.h"
#include "ui/PixelCanvas.h"

#include <utility>

/** A live drawing's canvas, made again only when its area changes; the decor it was last given. */
struct PanelCanvas
{
    juce::Image canvas;
    juce::Rectangle<int> bounds;
    int decorRenderCount = -1;
};

/** Draws by pixel code into a canvas of the view's pixels in area, over the decor beneath them,
    inside g's clip; then puts it onto g in one call. The frame's decor is drawn everywhere else
    but not in area.

    onNewDecor (const juce::Image& decor) is called whenever the area or the decor changed, with
    the decor's picture of the whole view, for what else the drawing keeps per size and colours;
    draw (PixelCanvas&) draws the frame's part.
*/
template <typename OnNewDecor, typename Draw>
void drawOnCanvas (juce::Graphics& g, PanelCanvas& pixels, const DecorCache& decorCache, juce::Rectangle<int> area,
                   OnNewDecor&& onNewDecor, Draw&& draw)
{
    const auto clip = g.getClipBounds().getIntersection (area);

    if (clip.isEmpty())
        return;

    // ARGB, as the decor and the window are, so that the decor comes in and the finished canvas
    // goes out row by row (copyOpaqueImage).
    if (pixels.bounds != area || pixels.decorRenderCount != decorCache.getRenderCount())
    {
        pixels.bounds = area;
        pixels.decorRenderCount = decorCache.getRenderCount();

        if (pixels.canvas.getBounds() != area.withZeroOrigin())
            pixels.canvas = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);

        onNewDecor (decorCache.getImage());
    }

    {
        PixelCanvas canvas (pixels.canvas, area.getPosition(), clip);
        canvas.copyFrom (decorCache.getImage());
        draw (canvas);
    }

    // Drawn at full opacity, the canvas replaces what lies under it.
    g.setOpacity (1.0f);

    if (! copyOpaqueImage (g, pixels.canvas, area.getPosition(), area))
        g.drawImageAt (pixels.canvas, area.getX(), area.getY());
}
