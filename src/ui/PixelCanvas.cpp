#include "ui/PixelCanvas.h"

#include <cstring>

namespace
{
using SolidColour = juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false>;
using LinearPixels = juce::RenderingHelpers::GradientPixelIterators::Linear;

/** One of the renderer's fillers, told the view's coordinates: it works in the image's. */
template <typename Filler>
struct MovedFiller
{
    Filler& filler;
    const juce::Point<int> origin;

    void setEdgeTableYPos (int y) noexcept                  { filler.setEdgeTableYPos (y - origin.y); }
    void handleEdgeTablePixel (int x, int alpha) noexcept   { filler.handleEdgeTablePixel (x - origin.x, alpha); }
    void handleEdgeTableLine (int x, int w, int alpha) noexcept     { filler.handleEdgeTableLine (x - origin.x, w, alpha); }
    void handleEdgeTableLineFull (int x, int w) noexcept    { filler.handleEdgeTableLineFull (x - origin.x, w); }

    void handleEdgeTableRectangle (int x, int y, int w, int h, int alpha) noexcept
    {
        filler.handleEdgeTableRectangle (x - origin.x, y - origin.y, w, h, alpha);
    }

    void handleEdgeTableRectangleFull (int x, int y, int w, int h) noexcept
    {
        filler.handleEdgeTableRectangleFull (x - origin.x, y - origin.y, w, h);
    }
};
} // namespace

PixelCanvas::LinearGradient::LinearGradient (const juce::FillType& fill)
{
    jassert (fill.isGradient() && ! fill.gradient->isRadial);

    // As the renderer prepares each gradient fill: the fill's opacity goes into the colours, and
    // the gradient is sampled at the pixels' centres.
    gradient = *fill.gradient;
    gradient.multiplyOpacity (fill.getOpacity());

    const auto t = fill.transform.translated (-0.5f, -0.5f);
    jassert (t.isOnlyTranslation());
    gradient.point1.applyTransform (t);
    gradient.point2.applyTransform (t);

    numEntries = gradient.createLookupTable (juce::AffineTransform(), lookup);
}

PixelCanvas::PixelCanvas (juce::Image& image, juce::Point<int> imageOrigin, juce::Rectangle<int> clipArea)
    : pixels (image, juce::Image::BitmapData::readWrite),
      origin (imageOrigin),
      clip (clipArea)
{
    jassert (image.getFormat() == juce::Image::ARGB);
    jassert (image.getBounds().contains (clip - origin));
}

void PixelCanvas::copyFrom (const juce::Image& source)
{
    jassert (source.getFormat() == juce::Image::ARGB && source.getBounds().contains (clip));

    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);

    for (auto y = clip.getY(); y < clip.getBottom(); ++y)
        std::memcpy (pixels.getPixelPointer (clip.getX() - origin.x, y - origin.y), from.getPixelPointer (clip.getX(), y),
                     (size_t) clip.getWidth() * sizeof (juce::PixelARGB));
}

void PixelCanvas::fillRect (juce::Rectangle<float> area, juce::PixelARGB colour)
{
    if (area.isEmpty())
        return;

    // The renderer's rasterising of a float rectangle in one rectangle of its clip list: the
    // partly covered edges and corners get their coverage, each pixel is blended once.
    const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (area);

    const auto clipLeft = clip.getX();
    const auto clipRight = clip.getRight();
    const auto clipTop = clip.getY();
    const auto clipBottom = clip.getBottom();

    if (! (f.totalBottom > clipTop && f.totalTop < clipBottom && f.totalRight > clipLeft && f.totalLeft < clipRight))
        return;

    SolidColour solid (pixels, colour);
    MovedFiller<SolidColour> r { solid, origin };

    if (f.isOnePixelWide())
    {
        if (f.topAlpha != 0 && f.totalTop >= clipTop)
        {
            r.setEdgeTableYPos (f.totalTop);
            r.handleEdgeTablePixel (f.left, f.topAlpha);
        }

        const auto y1 = juce::jmax (clipTop, f.top);
        const auto h = juce::jmin (f.bottom, clipBottom) - y1;

        if (h > 0)
            r.handleEdgeTableRectangleFull (f.left, y1, 1, h);

        if (f.bottomAlpha != 0 && f.bottom < clipBottom)
        {
            r.setEdgeTableYPos (f.bottom);
            r.handleEdgeTablePixel (f.left, f.bottomAlpha);
        }

        return;
    }

    const auto clippedLeft = juce::jmax (f.left, clipLeft);
    const auto clippedWidth = juce::jmin (f.right, clipRight) - clippedLeft;
    const bool doLeftAlpha = f.leftAlpha != 0 && f.totalLeft >= clipLeft;
    const bool doRightAlpha = f.rightAlpha != 0 && f.right < clipRight;

    if (f.topAlpha != 0 && f.totalTop >= clipTop)
    {
        r.setEdgeTableYPos (f.totalTop);

        if (doLeftAlpha)        r.handleEdgeTablePixel (f.totalLeft, f.getTopLeftCornerAlpha());
        if (clippedWidth > 0)   r.handleEdgeTableLine (clippedLeft, clippedWidth, f.topAlpha);
        if (doRightAlpha)       r.handleEdgeTablePixel (f.right, f.getTopRightCornerAlpha());
    }

    const auto y1 = juce::jmax (clipTop, f.top);
    const auto h = juce::jmin (f.bottom, clipBottom) - y1;

    if (h == 1)
    {
        r.setEdgeTableYPos (y1);

        if (doLeftAlpha)        r.handleEdgeTablePixel (f.totalLeft, f.leftAlpha);
        if (clippedWidth > 0)   r.handleEdgeTableLineFull (clippedLeft, clippedWidth);
        if (doRightAlpha)       r.handleEdgeTablePixel (f.right, f.rightAlpha);
    }
    else if (h > 1)
    {
        if (doLeftAlpha)        r.handleEdgeTableRectangle (f.totalLeft, y1, 1, h, f.leftAlpha);
        if (clippedWidth > 0)   r.handleEdgeTableRectangleFull (clippedLeft, y1, clippedWidth, h);
        if (doRightAlpha)       r.handleEdgeTableRectangle (f.right, y1, 1, h, f.rightAlpha);
    }

    if (f.bottomAlpha != 0 && f.bottom < clipBottom)
    {
        r.setEdgeTableYPos (f.bottom);

        if (doLeftAlpha)        r.handleEdgeTablePixel (f.totalLeft, f.getBottomLeftCornerAlpha());
        if (clippedWidth > 0)   r.handleEdgeTableLine (clippedLeft, clippedWidth, f.bottomAlpha);
        if (doRightAlpha)       r.handleEdgeTablePixel (f.right, f.getBottomRightCornerAlpha());
    }
}

void PixelCanvas::fillAll (const LinearGradient& fill)
{
    if (! fill.isValid())
        return;

    LinearPixels colours (fill.gradient, {}, fill.lookup, fill.numEntries - 1);

    for (auto y = clip.getY(); y < clip.getBottom(); ++y)
    {
        colours.setY (y);
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y - origin.y));

        for (auto x = clip.getX(); x < clip.getRight(); ++x)
            line[x - origin.x].blend (colours.getPixel (x));
    }
}

void PixelCanvas::fillPath (const juce::Path& path, const LinearGradient& fill, const juce::Image& covered)
{
    if (clip.isEmpty() || path.isEmpty() || ! fill.isValid())
        return;

    jassert (covered.getFormat() == juce::Image::ARGB && covered.getBounds() == juce::Rectangle<int> (pixels.width, pixels.height));

    // The renderer's gradient filler, except that a wholly covered pixel is copied: it would be
    // blended from the same gradient over the same pixel as covered holds.
    struct Filler
    {
        const juce::Image::BitmapData& pixels;
        const juce::Image::BitmapData coveredPixels;
        const juce::Point<int> origin;
        LinearPixels colours;
        juce::PixelARGB* line = nullptr;
        const juce::PixelARGB* coveredLine = nullptr;

        void setEdgeTableYPos (int y) noexcept
        {
            line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y - origin.y));
            coveredLine = reinterpret_cast<const juce::PixelARGB*> (coveredPixels.getLinePointer (y - origin.y));
            colours.setY (y);
        }

        void handleEdgeTablePixel (int x, int alpha) noexcept
        {
            line[x - origin.x].blend (colours.getPixel (x), (juce::uint32) alpha);
        }

        void handleEdgeTablePixelFull (int x) noexcept
        {
            line[x - origin.x] = coveredLine[x - origin.x];
        }

        void handleEdgeTableLine (int x, int width, int alpha) noexcept
        {
            if (alpha >= 0xff)
            {
                handleEdgeTableLineFull (x, width);
                return;
            }

            for (const auto end = x + width; x < end; ++x)
                line[x - origin.x].blend (colours.getPixel (x), (juce::uint32) alpha);
        }

        void handleEdgeTableLineFull (int x, int width) noexcept
        {
            std::memcpy (line + (x - origin.x), coveredLine + (x - origin.x), (size_t) width * sizeof (juce::PixelARGB));
        }
    };

    const juce::EdgeTable table (clip, path, juce::AffineTransform());
    Filler filler { pixels, juce::Image::BitmapData (covered, juce::Image::BitmapData::readOnly), origin,
                    LinearPixels (fill.gradient, {}, fill.lookup, fill.numEntries - 1) };
    table.iterate (filler);
}
