/*
 * Implements PixelCanvas by calling the software renderer's own rasterising helpers and edge-table
 * fillers directly on an image's bitmap, so the pixels come out as the renderer would make them.
 * Each routine is templated on RGB or ARGB pixels and takes view coordinates, which MovedFiller or
 * getPixel shift by the canvas origin into the bitmap's. Rectangles go through the renderer's
 * float-rectangle rasterising within the canvas clip, gradients through its linear pixel iterator
 * fed by LinearGradient's prepared table, and paths through an edge table whose fully covered runs
 * are copied from a second image. copyOpaqueImage reads the renderer's current state and copies
 * rows straight into its target image, clip rectangle by clip rectangle.
 */
#include "ui/PixelCanvas.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
using LinearPixels = juce::RenderingHelpers::GradientPixelIterators::Linear;

// Subtracts origin to turn view coordinates into the bitmap's; there is no bounds check, so
// callers keep (x, y) inside the clip, which the constructor asserts lies inside the image.
template <typename PixelType>
PixelType* getPixel (const juce::Image::BitmapData& data, juce::Point<int> origin, int x, int y) noexcept
{
    return reinterpret_cast<PixelType*> (data.getPixelPointer (x - origin.x, y - origin.y));
}

// Walks area's rows in dest coordinates, reading source at (x, y) - sourceOffset; equal formats
// take one memcpy per row, mixed formats convert pixel by pixel.
template <typename DestType, typename SourceType>
void copyRows (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source,
               juce::Rectangle<int> area, juce::Point<int> sourceOffset)
{
    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* d = dest.getPixelPointer (area.getX(), y);
        const auto* s = source.getPixelPointer (area.getX() - sourceOffset.x, y - sourceOffset.y);

        if constexpr (std::is_same_v<DestType, SourceType>)
        {
            // With DestType and SourceType the same, the two strides match, so dest's stride sizes
            // the row for both.
            std::memcpy (d, s, (size_t) (area.getWidth() * dest.pixelStride));
        }
        else
        {
            // An opaque pixel blended over anything is itself.
            for (auto x = 0; x < area.getWidth(); ++x)
                reinterpret_cast<DestType*> (d + x * dest.pixelStride)->set (*reinterpret_cast<const SourceType*> (s + x * source.pixelStride));
        }
    }
}

/** Copies an opaque picture's rows in area (in dest's coordinates), whatever the two formats:
    the source's pixel for dest's (x, y) is at (x, y) - sourceOffset.
*/
void copyOpaqueRows (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source,
                     juce::Rectangle<int> area, juce::Point<int> sourceOffset)
{
    // Any format other than RGB is read as ARGB, so the four pairs cover each mix of the two
    // formats the callers accept.
    const bool destRGB = dest.pixelFormat == juce::Image::RGB;
    const bool sourceRGB = source.pixelFormat == juce::Image::RGB;

    if (destRGB && sourceRGB)        copyRows<juce::PixelRGB, juce::PixelRGB> (dest, source, area, sourceOffset);
    else if (destRGB)                copyRows<juce::PixelRGB, juce::PixelARGB> (dest, source, area, sourceOffset);
    else if (sourceRGB)              copyRows<juce::PixelARGB, juce::PixelRGB> (dest, source, area, sourceOffset);
    else                             copyRows<juce::PixelARGB, juce::PixelARGB> (dest, source, area, sourceOffset);
}

/** The software renderer's current state, which it keeps to itself. */
struct RendererState final : juce::LowLevelGraphicsSoftwareRenderer
{
    // Being derived, this struct may form the member pointer &RendererState::stack for the
    // renderer's protected state stack; applying it to the base object and dereferencing gives the
    // state now in force.
    static juce::RenderingHelpers::SoftwareRendererSavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&RendererState::stack));
    }
};

/** One of the renderer's fillers, told the view's coordinates: it works in the image's. */
template <typename Filler>
struct MovedFiller
{
    Filler& filler;
    const juce::Point<int> origin;

    // Only positions are shifted by origin; widths, heights and alphas pass through, since moving
    // a shape does not change its size or coverage.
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

/** The renderer's rasterising of a float rectangle in one rectangle of its clip list: the partly
    covered edges and corners get their coverage, each pixel is blended once.
*/
template <typename PixelType>
void fillRectIn (const juce::Image::BitmapData& pixels, juce::Point<int> origin, juce::Rectangle<int> clip,
                 juce::Rectangle<float> area, juce::PixelARGB colour)
{
    // Splits area into a whole-pixel interior (left to right, top to bottom) and partly covered
    // edge pixels with their alphas; for x from 10.25 to 12.75, pixel 10 (totalLeft) gets
    // leftAlpha, 11 is interior (left 11, right 12), and 12 (right) gets rightAlpha.
    const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (area);

    const auto clipLeft = clip.getX();
    const auto clipRight = clip.getRight();
    const auto clipTop = clip.getY();
    const auto clipBottom = clip.getBottom();

    // Nothing of the rectangle, partial edges included, meets this clip rectangle.
    if (! (f.totalBottom > clipTop && f.totalTop < clipBottom && f.totalRight > clipLeft && f.totalLeft < clipRight))
        return;

    using SolidColour = juce::RenderingHelpers::EdgeTableFillers::SolidColour<PixelType, false>;
    // The renderer's solid filler works in bitmap coordinates; r takes view coordinates and passes
    // them on shifted.
    SolidColour solid (pixels, colour);
    MovedFiller<SolidColour> r { solid, origin };

    // Within one pixel column, only the top partial pixel, the fully covered rows and the bottom
    // partial pixel are drawn, all at f.left.
    if (f.isOnePixelWide())
    {
        // The partial top row is drawn only when it lies in the clip, as the renderer's clip would
        // keep it.
        if (f.topAlpha != 0 && f.totalTop >= clipTop)
        {
            r.setEdgeTableYPos (f.totalTop);
            r.handleEdgeTablePixel (f.left, f.topAlpha);
        }

        // The fully covered rows clamped to the clip; h is zero or less when none fall inside.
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

    // Interior columns are clamped to the clip; the partial left column (totalLeft) and right
    // column (right) are drawn only when they lie inside it.
    const auto clippedLeft = juce::jmax (f.left, clipLeft);
    const auto clippedWidth = juce::jmin (f.right, clipRight) - clippedLeft;
    const bool doLeftAlpha = f.leftAlpha != 0 && f.totalLeft >= clipLeft;
    const bool doRightAlpha = f.rightAlpha != 0 && f.right < clipRight;

    // The partial top row: its corners take the combined corner alphas, the columns between them
    // topAlpha.
    if (f.topAlpha != 0 && f.totalTop >= clipTop)
    {
        r.setEdgeTableYPos (f.totalTop);

        if (doLeftAlpha)        r.handleEdgeTablePixel (f.totalLeft, f.getTopLeftCornerAlpha());
        if (clippedWidth > 0)   r.handleEdgeTableLine (clippedLeft, clippedWidth, f.topAlpha);
        if (doRightAlpha)       r.handleEdgeTablePixel (f.right, f.getTopRightCornerAlpha());
    }

    const auto y1 = juce::jmax (clipTop, f.top);
    const auto h = juce::jmin (f.bottom, clipBottom) - y1;

    // One interior row goes through the line calls at y1; a taller run uses the rectangle calls,
    // which cover all h rows at once.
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

    // The partial bottom row sits at f.bottom, just under the interior, and mirrors the top row.
    if (f.bottomAlpha != 0 && f.bottom < clipBottom)
    {
        r.setEdgeTableYPos (f.bottom);

        if (doLeftAlpha)        r.handleEdgeTablePixel (f.totalLeft, f.getBottomLeftCornerAlpha());
        if (clippedWidth > 0)   r.handleEdgeTableLine (clippedLeft, clippedWidth, f.bottomAlpha);
        if (doRightAlpha)       r.handleEdgeTablePixel (f.right, f.getBottomRightCornerAlpha());
    }
}

// Blends the gradient's colour over each clip pixel, row by row: setY readies the iterator for the
// row, and the pointer steps by the stride so either pixel type works.
template <typename PixelType>
void fillAllIn (const juce::Image::BitmapData& pixels, juce::Point<int> origin, juce::Rectangle<int> clip, LinearPixels& colours)
{
    for (auto y = clip.getY(); y < clip.getBottom(); ++y)
    {
        colours.setY (y);
        auto* p = getPixel<PixelType> (pixels, origin, clip.getX(), y);

        for (auto x = clip.getX(); x < clip.getRight(); ++x, p = juce::addBytesToPointer (p, pixels.pixelStride))
            p->blend (colours.getPixel (x));
    }
}

/** The renderer's gradient filler, except that a wholly covered pixel is copied: it would be
    blended from the same gradient over the same pixel as covered holds.
*/
template <typename PixelType>
struct PathFiller
{
    const juce::Image::BitmapData& pixels;
    const juce::Image::BitmapData& covered;
    const juce::Point<int> origin;
    LinearPixels& colours;
    // The row set by the edge table's last setEdgeTableYPos; the per-pixel calls write into it.
    int y = 0;

    void setEdgeTableYPos (int newY) noexcept
    {
        y = newY;
        colours.setY (y);
    }

    void handleEdgeTablePixel (int x, int alpha) noexcept
    {
        // Partial coverage blends the gradient colour at x scaled by alpha, as the renderer's
        // gradient filler does.
        getPixel<PixelType> (pixels, origin, x, y)->blend (colours.getPixel (x), (juce::uint32) alpha);
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        handleEdgeTableLineFull (x, 1);
    }

    void handleEdgeTableLine (int x, int width, int alpha) noexcept
    {
        // Full coverage (alpha 255 or more) goes the copying way instead of blending.
        if (alpha >= 0xff)
        {
            handleEdgeTableLineFull (x, width);
            return;
        }

        auto* p = getPixel<PixelType> (pixels, origin, x, y);

        for (const auto end = x + width; x < end; ++x, p = juce::addBytesToPointer (p, pixels.pixelStride))
            p->blend (colours.getPixel (x), (juce::uint32) alpha);
    }

    void handleEdgeTableLineFull (int x, int width) noexcept
    {
        // Copies width pixels of row y from covered at the same position; this holds only because
        // covered shares the canvas's format, size and origin, which fillPath asserts.
        std::memcpy (getPixel<PixelType> (pixels, origin, x, y), getPixel<PixelType> (covered, origin, x, y),
                     (size_t) (width * pixels.pixelStride));
    }
};
} // namespace

// Copies the gradient, folds the fill's opacity into its colours, moves both points by the fill's
// translation less half a pixel, and builds the lookup table.
PixelCanvas::LinearGradient::LinearGradient (const juce::FillType& fill)
{
    jassert (fill.isGradient() && ! fill.gradient->isRadial);

    // As the renderer prepares each gradient fill: the fill's opacity goes into the colours, and
    // the gradient is sampled at the pixels' centres.
    gradient = *fill.gradient;
    gradient.multiplyOpacity (fill.getOpacity());

    // A fill moved by (10, 0) with point1 at (0, 0) gives point1 at (9.5, -0.5), so each pixel is
    // sampled at its centre.
    const auto t = fill.transform.translated (-0.5f, -0.5f);
    // Only the points are moved, so a scaling or rotating transform would be lost; the assertion
    // guards that.
    jassert (t.isOnlyTranslation());
    gradient.point1.applyTransform (t);
    gradient.point2.applyTransform (t);

    // An identity transform, since the points already hold the move; the returned table size is
    // what isValid tests.
    numEntries = gradient.createLookupTable (juce::AffineTransform(), lookup);
}

// The bitmap stays open read-write for the canvas's whole life, so writes are sure to be in the
// image only once the canvas is destroyed.
PixelCanvas::PixelCanvas (juce::Image& image, juce::Point<int> imageOrigin, juce::Rectangle<int> clipArea)
    : pixels (image, juce::Image::BitmapData::readWrite),
      origin (imageOrigin),
      clip (clipArea)
{
    jassert (image.getFormat() == juce::Image::ARGB || image.getFormat() == juce::Image::RGB);
    // clip - origin is the clip in image coordinates; each filler relies on it lying inside, so no
    // pixel pointer leaves the bitmap.
    jassert (image.getBounds().contains (clip - origin));
}

void PixelCanvas::copyFrom (const juce::Image& source, juce::Point<int> sourceOrigin)
{
    jassert (source.getBounds().contains (clip - sourceOrigin));

    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    // With origin (100, 50) and sourceOrigin (0, 0) the offset is (-100, -50), so image pixel (0,
    // 0) reads source pixel (100, 50), both being view pixel (100, 50).
    copyOpaqueRows (pixels, from, clip - origin, sourceOrigin - origin);
}

// An empty area draws nothing; otherwise the canvas format picks the pixel type, and the clip
// stays in view coordinates for MovedFiller to shift.
void PixelCanvas::fillRect (juce::Rectangle<float> area, juce::PixelARGB colour)
{
    if (area.isEmpty())
        return;

    if (pixels.pixelFormat == juce::Image::RGB)
        fillRectIn<juce::PixelRGB> (pixels, origin, clip, area, colour);
    else
        fillRectIn<juce::PixelARGB> (pixels, origin, clip, area, colour);
}

void PixelCanvas::fillAll (const LinearGradient& fill)
{
    // A gradient with no lookup table, such as a default-made one, draws nothing.
    if (! fill.isValid())
        return;

    // The empty transform because the gradient's points already hold the fill's move; numEntries -
    // 1 is the last table index.
    LinearPixels colours (fill.gradient, {}, fill.lookup, fill.numEntries - 1);

    if (pixels.pixelFormat == juce::Image::RGB)
        fillAllIn<juce::PixelRGB> (pixels, origin, clip, colours);
    else
        fillAllIn<juce::PixelARGB> (pixels, origin, clip, colours);
}

void PixelCanvas::fillPath (const juce::Path& path, const LinearGradient& fill, const juce::Image& covered)
{
    // An empty clip, an empty path or an unprepared gradient draws nothing.
    if (clip.isEmpty() || path.isEmpty() || ! fill.isValid())
        return;

    const juce::Image::BitmapData coveredPixels (covered, juce::Image::BitmapData::readOnly);
    jassert (coveredPixels.pixelFormat == pixels.pixelFormat && coveredPixels.width == pixels.width && coveredPixels.height == pixels.height);

    // The path's edge table, limited to the clip and untransformed, so iterate hands the filler
    // view coordinates and the filler shifts them itself.
    const juce::EdgeTable table (clip, path, juce::AffineTransform());
    LinearPixels colours (fill.gradient, {}, fill.lookup, fill.numEntries - 1);

    if (pixels.pixelFormat == juce::Image::RGB)
    {
        PathFiller<juce::PixelRGB> filler { pixels, coveredPixels, origin, colours };
        table.iterate (filler);
    }
    else
    {
        PathFiller<juce::PixelARGB> filler { pixels, coveredPixels, origin, colours };
        table.iterate (filler);
    }
}

bool copyOpaqueImage (juce::Graphics& g, const juce::Image& image, juce::Point<int> position, juce::Rectangle<int> area)
{
    // Only the software renderer exposes the state and image read below; any other context gives
    // false, so the caller draws through Graphics.
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr || ! image.isValid())
        return false;

    auto& state = RendererState::of (*renderer);

    // With no clip left nothing would show, so the call is done with nothing drawn.
    if (state.clip == nullptr)
        return true;

    using Region = juce::RenderingHelpers::ClipRegions::RectangleListRegion<juce::RenderingHelpers::SoftwareRendererSavedState>;
    const auto* rectangles = dynamic_cast<const Region*> (state.clip.get());
    const auto formats = { juce::Image::ARGB, juce::Image::RGB };

    // The row copy matches drawImageAt only for a clip list of rectangles, a pure translation,
    // full opacity and the two known formats on both sides; anything else gives false.
    if (rectangles == nullptr || ! state.transform.isOnlyTranslated || state.fillType.colour.getAlpha() != 0xff
        || std::find (formats.begin(), formats.end(), image.getFormat()) == formats.end()
        || std::find (formats.begin(), formats.end(), state.image.getFormat()) == formats.end())
        return false;

    // In the renderer's image, as its pixels lie.
    const auto offset = position + state.transform.offset;
    // With position (10, 20) and a renderer offset of (5, 5), offset is (15, 25) and area moves by
    // (5, 5); it is then cut to the placed image and to the renderer's image.
    const auto wanted = (area + state.transform.offset).getIntersection (image.getBounds() + offset)
                                                        .getIntersection (state.image.getBounds());

    if (wanted.isEmpty())
        return true;

    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);

    // Each clip rectangle is copied on its own, so pixels outside the clip stay as they were.
    for (const auto r : rectangles->clip)
    {
        const auto part = r.getIntersection (wanted);

        if (! part.isEmpty())
            copyOpaqueRows (dest, source, part, offset);
    }

    return true;
}
