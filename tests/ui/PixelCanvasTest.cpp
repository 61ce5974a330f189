#include "ui/PixelCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

// The canvas must give the very pixels of the software renderer's drawing of the same shape in a
// clip of one rectangle: it draws parts of the view's picture that are put onto the frame as they
// are, and tests elsewhere compare whole frames pixel for pixel.
namespace
{
    constexpr int viewWidth = 64, viewHeight = 48;

    // The canvas holds the view's pixels from here on, and draws only inside the clip.
    const juce::Point<int> origin { 9, 5 };
    const juce::Rectangle<int> clip { 12, 8, 40, 30 };

    /** A view-sized picture with a different colour in every pixel, so that a pixel drawn from the
        wrong place, or not at all, shows.
    */
    juce::Image makeBackground()
    {
        juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, false);

        for (int y = 0; y < viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (40 + 3 * x), (juce::uint8) (30 + 4 * y), (juce::uint8) (200 - x - y)));

        return image;
    }

    /** The renderer's drawing: the background, then draw inside the clip. */
    juce::Image drawByGraphics (const std::function<void (juce::Graphics&)>& draw)
    {
        auto image = makeBackground().createCopy();
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        draw (g);
        return image;
    }

    /** The canvas's drawing on a copy of the background, put back into a view-sized picture. */
    juce::Image drawByCanvas (juce::Image::PixelFormat format, const std::function<void (PixelCanvas&)>& draw)
    {
        const auto background = makeBackground();
        juce::Image canvasImage (format, viewWidth - origin.x, viewHeight - origin.y, true);
        {
            PixelCanvas canvas (canvasImage, origin, clip);
            canvas.copyFrom (background);
            draw (canvas);
        }

        auto image = background.createCopy();
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        g.drawImageAt (canvasImage, origin.x, origin.y);
        return image;
    }

    void expectSamePixels (const juce::Image& want, const juce::Image& got, const juce::String& what)
    {
        int differences = 0;
        juce::Point<int> first;

        for (int y = 0; y < viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x)
                if (want.getPixelAt (x, y) != got.getPixelAt (x, y) && differences++ == 0)
                    first = { x, y };

        EXPECT_EQ (differences, 0) << what << ", first at " << first.toString() << ": want "
                                   << want.getPixelAt (first.x, first.y).toDisplayString (true) << ", got "
                                   << got.getPixelAt (first.x, first.y).toDisplayString (true);
    }
}

TEST (PixelCanvas, FillRectGivesTheRenderersPixels)
{
    const juce::Rectangle<float> areas[] = {
        { 20.3f, 10.6f, 0.4f, 0.3f },     // inside one pixel
        { 20.0f, 10.0f, 1.0f, 7.5f },     // one whole pixel wide
        { 21.2f, 10.4f, 0.7f, 9.3f },     // a column thinner than a pixel, across rows
        { 22.6f, 12.2f, 1.0f, 1.4f },     // a line's column: two partly covered columns and rows
        { 25.25f, 14.75f, 13.5f, 6.5f },  // partly covered edges and corners all round
        { 9.6f, 6.3f, 10.0f, 4.0f },      // over the clip's top left corner
        { 45.5f, 30.5f, 12.0f, 12.0f },   // over its bottom right corner
        { 30.0f, 20.0f, 0.0f, 4.0f },     // empty
        { 1.0f, 1.0f, 5.0f, 5.0f },       // outside the clip
    };

    const juce::Colour colours[] = { juce::Colour (0xff39ff9f), juce::Colour (0x66e5484d) };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        for (const auto area : areas)
        {
            for (const auto colour : colours)
            {
                const auto want = drawByGraphics ([&] (juce::Graphics& g) { g.setColour (colour); g.fillRect (area); });
                const auto got = drawByCanvas (format, [&] (PixelCanvas& c) { c.fillRect (area, colour.getPixelARGB()); });
                expectSamePixels (want, got, "rectangle " + area.toString() + " in " + colour.toDisplayString (true)
                                                 + (format == juce::Image::RGB ? " on RGB" : " on ARGB"));
            }
        }
    }
}

TEST (PixelCanvas, GradientFillsGiveTheRenderersPixels)
{
    // A jagged area under a line, as the spectrum's, and a slanted shape.
    juce::Path area;
    area.startNewSubPath (13.3f, 20.0f);

    for (int i = 1; i <= 30; ++i)
        area.lineTo (13.3f + 1.21f * (float) i, 9.5f + (float) ((i * 7) % 13) + 0.37f * (float) (i % 3));

    area.lineTo (49.6f, 33.2f);
    area.lineTo (13.3f, 33.2f);
    area.closeSubPath();

    juce::Path slanted;
    slanted.addTriangle (10.0f, 40.0f, 30.5f, 6.2f, 55.0f, 29.0f);

    const auto makeFill = [] (juce::ColourGradient gradient, float opacity)
    {
        juce::FillType fill (gradient);
        fill.setOpacity (opacity);
        return fill;
    };

    juce::ColourGradient across (juce::Colour (0xffff7a5a), 13.3f, 0.0f, juce::Colour (0xffb0205a), 49.6f, 0.0f, false);
    across.addColour (0.5, juce::Colour (0xffe8405a));

    const struct
    {
        const char* name;
        juce::FillType fill;
    } fills[] = {
        { "across, at 0.85", makeFill (across, 0.85f) },
        { "downwards, fading", makeFill (juce::ColourGradient (juce::Colour (0x668f7bff), 0.0f, 9.0f, juce::Colour (0x088f7bff), 0.0f, 33.2f, false), 1.0f) },
        { "slanted", makeFill (juce::ColourGradient (juce::Colour (0xff2bd9ff), 10.0f, 8.0f, juce::Colour (0x80ff2bd6), 50.0f, 40.0f, false), 1.0f) },
    };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const juce::String on (format == juce::Image::RGB ? " on RGB" : " on ARGB");

        for (const auto& f : fills)
        {
            const PixelCanvas::LinearGradient gradient (f.fill);

            const auto wantAll = drawByGraphics ([&] (juce::Graphics& g) { g.setFillType (f.fill); g.fillAll(); });
            const auto gotAll = drawByCanvas (format, [&] (PixelCanvas& c) { c.fillAll (gradient); });
            expectSamePixels (wantAll, gotAll, "fillAll " + juce::String (f.name) + on);

            // The wholly covered pixels come from the gradient filled over the whole canvas.
            juce::Image covered (format, viewWidth - origin.x, viewHeight - origin.y, true);
            {
                PixelCanvas canvas (covered, origin, { origin.x, origin.y, covered.getWidth(), covered.getHeight() });
                canvas.copyFrom (makeBackground());
                canvas.fillAll (gradient);
            }

            for (const auto* path : { &area, &slanted })
            {
                const auto want = drawByGraphics ([&] (juce::Graphics& g) { g.setFillType (f.fill); g.fillPath (*path); });
                const auto got = drawByCanvas (format, [&] (PixelCanvas& c) { c.fillPath (*path, gradient, covered); });
                expectSamePixels (want, got, "fillPath " + juce::String (f.name) + (path == &area ? " under a line" : " of a triangle") + on);
            }
        }
    }
}

TEST (PixelCanvas, CopiedImagesGiveTheRenderersPixels)
{
    // A picture with a different colour in every pixel, opaque, in either format.
    const auto makeSource = [] (juce::Image::PixelFormat format)
    {
        juce::Image image (format, 30, 20, false);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (7 * x), (juce::uint8) (11 * y), (juce::uint8) (255 - 5 * x - 3 * y)));

        return image;
    };

    // The window's context: its own origin and a list of rectangles; a plain one moved by the view.
    struct Context { const char* name; juce::Point<int> origin; std::vector<juce::Rectangle<int>> clip; juce::Point<int> moved; };
    const Context contexts[] = { { "window", { -6, -4 }, { { 0, 0, 20, 14 }, { 30, 10, 25, 30 }, { 5, 36, 50, 6 } }, {} },
                                 { "image", {}, { { 0, 0, viewWidth, viewHeight } }, { 3, -2 } } };

    // Places and parts: inside, over the image's edges, beyond the picture, outside everything.
    struct Placement { juce::Point<int> position; juce::Rectangle<int> area; };
    const Placement placements[] = { { { 10, 8 }, { 10, 8, 30, 20 } }, { { 10, 8 }, { 14, 9, 9, 30 } },
                                     { { -5, 35 }, { -10, 30, 40, 40 } }, { { 40, 2 }, { 0, 0, 100, 100 } },
                                     { { 70, 70 }, { 70, 70, 30, 20 } } };

    for (const auto target : { juce::Image::ARGB, juce::Image::RGB })
    {
        for (const auto sourceFormat : { juce::Image::ARGB, juce::Image::RGB })
        {
            const auto source = makeSource (sourceFormat);

            for (const auto& c : contexts)
            {
                for (const auto& p : placements)
                {
                    const auto paint = [&] (bool byCopy)
                    {
                        auto image = makeBackground().convertedToFormat (target);
                        juce::RectangleList<int> clip;

                        for (const auto r : c.clip)
                            clip.add (r);

                        juce::LowLevelGraphicsSoftwareRenderer context (image, c.origin, clip);
                        juce::Graphics g (context);
                        g.setOrigin (c.moved);

                        if (byCopy)
                        {
                            EXPECT_TRUE (copyOpaqueImage (g, source, p.position, p.area));
                        }
                        else
                        {
                            g.reduceClipRegion (p.area);
                            g.drawImageAt (source, p.position.x, p.position.y);
                        }

                        return image;
                    };

                    expectSamePixels (paint (false), paint (true),
                                      juce::String (c.name) + ", picture at " + p.position.toString() + " in " + p.area.toString()
                                          + (sourceFormat == juce::Image::RGB ? ", RGB" : ", ARGB") + (target == juce::Image::RGB ? " onto RGB" : " onto ARGB"));
                }
            }
        }
    }

    // Where the renderer would do more than copy, nothing is copied and the caller draws.
    const std::pair<const char*, std::function<void (juce::Graphics&)>> declined[] = {
        { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); } },
        { "translucent", [] (juce::Graphics& g) { g.setOpacity (0.5f); } },
        { "clipped by a path", [] (juce::Graphics& g) { juce::Path p; p.addEllipse (5, 5, 40, 30); g.reduceClipRegion (p); } },
    };

    for (const auto& [name, prepare] : declined)
    {
        auto image = makeBackground();
        juce::Graphics g (image);
        prepare (g);
        EXPECT_FALSE (copyOpaqueImage (g, makeSource (juce::Image::RGB), { 10, 8 }, { 0, 0, viewWidth, viewHeight })) << name;
        expectSamePixels (makeBackground(), image, name);
    }
}
