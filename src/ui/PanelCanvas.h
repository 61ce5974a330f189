#pragma once

#include "ui/DecorCache.h"
#include "ui/PixelCanvas.h"

#include <utility>

/** A live drawing's canvas, and the decor beneath it, made again only when the canvas's area or
    the decor changes.
*/
struct PanelCanvas
{
    juce::Image canvas, decor;
    juce::Rectangle<int> bounds;
    int decorRenderCount = -1;
};

/** Draws by pixel code into a canvas of the view's pixels in area, over the decor beneath them,
    inside g's clip; then puts it onto g in one call. The frame's decor is drawn everywhere else
    but not in area.

    onNewDecor (const PanelCanvas&) is called whenever the decor beneath was taken afresh, for what
    else the drawing keeps per size and colours; draw (PixelCanvas&) draws the frame's part.
*/
template <typename OnNewDecor, typename Draw>
void drawOnCanvas (juce::Graphics& g, PanelCanvas& pixels, const DecorCache& decorCache, juce::Rectangle<int> area,
                   OnNewDecor&& onNewDecor, Draw&& draw)
{
    const auto clip = g.getClipBounds().getIntersection (area);

    if (clip.isEmpty())
        return;

    // The decor under the canvas is kept for as long as the area and the decor stay the same. Both
    // are of the window's own format, ARGB, so that the finished canvas is copied onto the frame row
    // by row (copyOpaqueImage).
    if (pixels.bounds != area || pixels.decorRenderCount != decorCache.getRenderCount())
    {
        pixels.bounds = area;
        pixels.decorRenderCount = decorCache.getRenderCount();

        if (pixels.canvas.getBounds() != area.withZeroOrigin())
            for (auto* image : { &pixels.canvas, &pixels.decor })
                *image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);

        PixelCanvas decor (pixels.decor, area.getPosition(), area);
        decor.copyFrom (decorCache.getImage());
        onNewDecor (std::as_const (pixels));
    }

    {
        PixelCanvas canvas (pixels.canvas, area.getPosition(), clip);
        canvas.copyFrom (pixels.decor, area.getPosition());
        draw (canvas);
    }

    // Drawn at full opacity, the canvas replaces what lies under it.
    g.setOpacity (1.0f);

    if (! copyOpaqueImage (g, pixels.canvas, area.getPosition(), area))
        g.drawImageAt (pixels.canvas, area.getX(), area.getY());
}
