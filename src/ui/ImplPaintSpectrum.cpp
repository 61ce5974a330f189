#include "ui/Impl.h"

#include "ui/PixelCanvas.h"
#include "ui/TextLine.h"

#include <array>
#include <cmath>

namespace nuv
{

namespace
{
/** The panel's inner area and its frequency and level axes. */
struct SpectrumAxes
{
    explicit SpectrumAxes (juce::Rectangle<float> r)
        : ix (r.getX() + 6.0f),
          iy (r.getY() + 6.0f),
          iw (juce::jmax (r.getWidth() - 12.0f, 0.0f)),
          ih (juce::jmax (r.getHeight() - 14.0f, 0.0f))
    {
    }

    float xOf (float f) const { return ix + iw * std::log (f / 20.0f) / logRange; }
    float yOf (float v) const { return iy + ih * juce::jlimit (0.0f, 1.0f, v / -60.0f); }

    // A display tilt of 3 dB per octave about 1 kHz, so that pink-ish programme looks level.
    static float tilt (float f) { return 3.0f * std::log2 (f / 1000.0f); }

    /** The height of band i's level, tilted for the band's frequency. */
    float bandY (float level, int i) const { return yOf (level + getBandTilts()[(size_t) i]); }

    /** Each band's tilt, worked out once: the lines and the repainted area need it every frame. */
    static const std::array<float, Analyser::numBands>& getBandTilts()
    {
        static const auto tilts = []
        {
            std::array<float, Analyser::numBands> t {};

            for (size_t i = 0; i < t.size(); ++i)
                t[i] = tilt (Analyser::getBandCentres()[i]);

            return t;
        }();

        return tilts;
    }

    /** The centre of the dominant frequency's dot on the curve; false while no dot is shown. */
    bool findDominantDot (const Analyser& a, juce::Point<float>& centre) const
    {
        const auto f = a.dominantFreq;

        if (! (f > 25.0f && a.dominantLevel > -70.0f))
            return false;

        const auto band = juce::jlimit (0, Analyser::numBands - 1, (int) std::round (std::log (f / 20.0f) * 511.0f / logRange));
        centre = { xOf (f), yOf (a.spectrum[(size_t) band] + tilt (f)) };
        return true;
    }

    /** The pixels the area's fill and the lines can reach, with a pixel to spare around them. */
    juce::Rectangle<int> getPixelArea() const
    {
        return juce::Rectangle<float> (ix, iy, iw, ih).expanded (1.0f, curveThickness / 2.0f + 1.0f).getSmallestIntegerContainer();
    }

    /** The dominant frequency's readout box lies in this row, from 12 to 30 pixels down. */
    float readoutTop() const { return iy + 12.0f; }

    static constexpr float readoutHeight = 18.0f;
    static constexpr float dotRadius = 3.0f;
    static constexpr float curveThickness = 1.4f;
    static constexpr float peakThickness = 1.0f;

    const float logRange = std::log (1000.0f);
    const float ix, iy, iw, ih;
};

/** The dominant frequency's readout: its text, and its box beside the dot. */
struct SpectrumReadout
{
    SpectrumReadout (const SpectrumAxes& axes, const Analyser& a, juce::Point<float> dot)
    {
        // The tick places the box to repaint and the paint draws it, from the same reading:
        // the text is made and measured once for both.
        struct Measured
        {
            float frequency = 0.0f, level = 0.0f, room = -1.0f;
            juce::String text;
            float width = 0.0f;
        };

        static thread_local Measured last;

        if (last.frequency != a.dominantFreq || last.level != a.dominantLevel || last.room != axes.iw)
        {
            last.frequency = a.dominantFreq;
            last.level = a.dominantLevel;
            last.room = axes.iw;

            // A narrow strip has no room for the whole readout: without the level it fits from
            // the smallest strip on, and it never reaches left of the panel, over the level block.
            const auto font = getFont();
            last.text = formatSpectrumReadout (a.dominantFreq, a.dominantLevel);
            last.width = getTextWidth (font, last.text) + 12.0f;

            if (last.width > axes.iw)
            {
                last.text = formatSpectrumNote (a.dominantFreq);
                last.width = getTextWidth (font, last.text) + 12.0f;
            }
        }

        text = last.text;
        const auto bx = juce::jmax (axes.ix, juce::jmin (axes.ix + axes.iw - last.width, dot.x + 10.0f));
        box = { bx, axes.readoutTop(), last.width, SpectrumAxes::readoutHeight };
    }

    static juce::Font getFont()   { return makeMonoFont (11.0f, true); }

    juce::String text;
    juce::Rectangle<float> box;
};

/** The rectangles of a line through points spread evenly from x0 to x0 + width, thickness pixels
    thick, one per pixel column: each column covers the span of heights the line takes inside it.
    The bands outnumber or nearly match the columns, so this looks the same as stroking the
    polyline, and it costs a small part of building and filling the stroke's outline every frame.
*/
template <typename FillRect>
void forEachLineColumn (const Impl::SpectrumLine& ys, float x0, float width, float thickness, FillRect&& fillRect)
{
    constexpr int n = Analyser::numBands;

    if (width <= 0.0f)
        return;

    const auto perBand = width / (float) (n - 1);

    // The line's height at x, between the two points around it.
    const auto yAt = [&ys, x0, perBand] (float x)
    {
        const auto u = juce::jlimit (0.0f, (float) (n - 1), (x - x0) / perBand);
        const auto k = juce::jmin ((int) u, n - 2);
        return ys[(size_t) k] + (u - (float) k) * (ys[(size_t) k + 1] - ys[(size_t) k]);
    };

    const auto half = thickness / 2.0f;
    const auto x1 = x0 + width;
    // A line thicker than a pixel also reaches into a column from a little beyond its sides,
    // which keeps its steep stretches as bold as a stroke's.
    const auto reach = juce::jmax (0.0f, (thickness - 1.0f) / 2.0f);

    for (auto c = std::floor (x0); c < x1; c += 1.0f)
    {
        const auto left = juce::jmax (c, x0);
        const auto right = juce::jmin (c + 1.0f, x1);
        const auto from = juce::jmax (left - reach, x0);
        const auto to = juce::jmin (right + reach, x1);
        auto top = juce::jmin (yAt (from), yAt (to));
        auto bottom = juce::jmax (yAt (from), yAt (to));

        // The points inside that reach.
        for (auto i = (int) std::ceil ((from - x0) / perBand); i < n && x0 + (float) i * perBand < to; ++i)
        {
            top = juce::jmin (top, ys[(size_t) i]);
            bottom = juce::jmax (bottom, ys[(size_t) i]);
        }

        fillRect (juce::Rectangle<float> (left, top - half, right - left, bottom - top + thickness));
    }
}

/** The area under the curve, down to the inner area's bottom. */
void makeAreaPath (juce::Path& path, const SpectrumAxes& axes, const Impl::SpectrumLine& curveY)
{
    path.clear();

    for (int i = 0; i < Analyser::numBands; ++i)
    {
        const auto x = axes.ix + axes.iw * (float) i / 511.0f;

        if (i == 0)
            path.startNewSubPath (x, curveY[(size_t) i]);
        else
            path.lineTo (x, curveY[(size_t) i]);
    }

    path.lineTo (axes.ix + axes.iw, axes.iy + axes.ih);
    path.lineTo (axes.ix, axes.iy + axes.ih);
    path.closeSubPath();
}

/** The area's fill: the theme's gradient across the panel at 0.85, or its fill colour fading
    towards the bottom.
*/
juce::FillType makeAreaFill (const Theme& t, const SpectrumAxes& axes)
{
    if (t.gradient)
    {
        juce::ColourGradient gradient (t.g0, axes.ix, 0.0f, t.g2, axes.ix + axes.iw, 0.0f, false);
        gradient.addColour (0.5, t.g1);
        juce::FillType fill (gradient);
        fill.setOpacity (0.85f);
        return fill;
    }

    return juce::FillType (juce::ColourGradient (t.c6.withAlpha ((juce::uint8) 0x66), 0.0f, axes.iy,
                                                 t.c6.withAlpha ((juce::uint8) 0x08), 0.0f, axes.iy + axes.ih, false));
}

/** Draws the area's fill and the two lines into the spectrum's canvas by pixel code, over the
    decor beneath them, inside g's clip and the canvas's bounds (drawn), and puts the canvas onto g
    in one call. The frame's decor is drawn everywhere else but not there.
*/
void drawByPixels (juce::Graphics& g, Impl::SpectrumPixels& pixels, const DecorCache& decorCache, const Theme& t,
                   const SpectrumAxes& axes, juce::Rectangle<int> drawn,
                   const Impl::SpectrumLine& curveY, const Impl::SpectrumLine& peakY)
{
    // What only the size and the colours change is made once for them: the area's fill covering
    // the canvas's decor wholly, which most of the fill's pixels are. ARGB, as the canvas is.
    const auto onNewDecor = [&pixels, &t, &axes, drawn] (const juce::Image& decor)
    {
        pixels.gradient = PixelCanvas::LinearGradient (makeAreaFill (t, axes));

        if (pixels.covered.getBounds() != drawn.withZeroOrigin())
            pixels.covered = juce::Image (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), false);

        PixelCanvas covered (pixels.covered, drawn.getPosition(), drawn);
        covered.copyFrom (decor);
        covered.fillAll (pixels.gradient);
    };

    drawOnCanvas (g, pixels.canvas, decorCache, drawn, onNewDecor, [&] (PixelCanvas& canvas)
    {
        canvas.fillPath (pixels.area, pixels.gradient, pixels.covered);

        const auto peakColour = t.c4.getPixelARGB();
        forEachLineColumn (peakY, axes.ix, axes.iw, SpectrumAxes::peakThickness,
                           [&canvas, peakColour] (juce::Rectangle<float> c) { canvas.fillRect (c, peakColour); });

        const auto curveColour = t.c3.getPixelARGB();
        forEachLineColumn (curveY, axes.ix, axes.iw, SpectrumAxes::curveThickness,
                           [&canvas, curveColour] (juce::Rectangle<float> c) { canvas.fillRect (c, curveColour); });
    });
}
} // namespace

void Impl::paintSpectrumDecor (juce::Graphics& g, const Theme& t, juce::Rectangle<float> r) const
{
    const SpectrumAxes axes (r);
    const auto iy = axes.iy;
    const auto ih = axes.ih;

    g.setColour (t.c1);

    for (auto f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        g.fillRect (juce::Rectangle<float> (axes.xOf (f), iy, 1.0f, ih));

    const struct
    {
        float frequency;
        const char* text;
    } labels[] = { { 100.0f, "100Hz" }, { 1000.0f, "1kHz" }, { 10000.0f, "10kHz" } };

    for (const auto& label : labels)
        drawTextLine (g, label.text, { axes.xOf (label.frequency) + 4.0f, iy, 50.0f, 12.0f }, makeMonoFont (9.0f, false),
                      t.c2.withAlpha ((juce::uint8) 0x99), juce::Justification::centredLeft);
}

void Impl::paintSpectrum (juce::Graphics& g, const Theme& t, juce::Rectangle<float> r) const
{
    // The grid and its labels are the decor's.
    const SpectrumAxes axes (r);

    const juce::ScopedLock sl (analyser.lock);

    SpectrumLine curveY {}, peakY {};

    for (int i = 0; i < Analyser::numBands; ++i)
    {
        curveY[(size_t) i] = axes.bandY (analyser.spectrum[(size_t) i], i);
        peakY[(size_t) i] = axes.bandY (analyser.spectrumPeak[(size_t) i], i);
    }

    makeAreaPath (spectrumPixels.area, axes, curveY);

    if (isSpectrumDrawnByPixels())
    {
        drawByPixels (g, spectrumPixels, decorCache, t, axes, getSpectrumPixelArea (r), curveY, peakY);
    }
    else
    {
        g.setFillType (makeAreaFill (t, axes));
        g.fillPath (spectrumPixels.area);

        g.setColour (t.c4);
        forEachLineColumn (peakY, axes.ix, axes.iw, SpectrumAxes::peakThickness, [&g] (juce::Rectangle<float> c) { g.fillRect (c); });

        g.setColour (t.c3);
        forEachLineColumn (curveY, axes.ix, axes.iw, SpectrumAxes::curveThickness, [&g] (juce::Rectangle<float> c) { g.fillRect (c); });
    }

    if (juce::Point<float> dot; axes.findDominantDot (analyser, dot))
    {
        g.setColour (t.c5);
        g.fillEllipse (juce::Rectangle<float> (2.0f * SpectrumAxes::dotRadius, 2.0f * SpectrumAxes::dotRadius).withCentre (dot));

        const SpectrumReadout readout (axes, analyser, dot);
        const auto& box = readout.box;

        // Whatever does not fit is cut at the panel's edge rather than drawn over its neighbour.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (r.getSmallestIntegerContainer());

        g.setColour (t.c0.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (box);

        drawTextLine (g, readout.text, box.translated (6.0f, 0.0f), SpectrumReadout::getFont(), t.c5,
                      juce::Justification::centredLeft);
    }

    if (Layout::isBigLook ((float) getHeight()))
        drawTextLine (g, "ESPECTRO", { r.getX() + 12.0f, r.getY() + r.getHeight() - 20.0f, 120.0f, 14.0f },
                      makeMonoFont (10.0f, true), t.c2, juce::Justification::centredLeft);
}

bool Impl::isSpectrumDrawnByPixels() const noexcept
{
    // The canvas takes what lies beneath the lines from the decor's image.
    return paintCaching && spectrumPixelCode;
}

juce::Rectangle<int> Impl::getSpectrumPixelArea (juce::Rectangle<float> r) const
{
    return SpectrumAxes (r).getPixelArea().getIntersection (getLocalBounds());
}

juce::Rectangle<float> Impl::getSpectrumCurveArea (juce::Rectangle<float> r) const
{
    const SpectrumAxes axes (r);
    const juce::ScopedLock sl (analyser.lock);

    // Below the lowest point of the lines the area's fill covers every pixel, and its gradient is
    // fixed to the panel: those rows change only when the lines reach into them.
    auto top = r.getBottom();
    auto bottom = r.getY();

    for (int i = 0; i < Analyser::numBands; ++i)
    {
        const auto curve = axes.bandY (analyser.spectrum[(size_t) i], i);
        const auto peak = axes.bandY (analyser.spectrumPeak[(size_t) i], i);
        top = juce::jmin (top, curve - SpectrumAxes::curveThickness / 2.0f, peak - SpectrumAxes::peakThickness / 2.0f);
        bottom = juce::jmax (bottom, curve + SpectrumAxes::curveThickness / 2.0f, peak + SpectrumAxes::peakThickness / 2.0f);
    }

    if (juce::Point<float> dot; axes.findDominantDot (analyser, dot))
    {
        top = juce::jmin (top, dot.y - SpectrumAxes::dotRadius);
        bottom = juce::jmax (bottom, dot.y + SpectrumAxes::dotRadius);
    }

    // A pixel more on each side for the edges' anti-aliasing.
    top = juce::jmax (r.getY(), top - 1.0f);
    bottom = juce::jmin (r.getBottom(), bottom + 1.0f);

    return bottom > top ? r.withTop (top).withBottom (bottom) : juce::Rectangle<float>();
}

juce::Rectangle<float> Impl::getSpectrumReadoutBox (juce::Rectangle<float> r) const
{
    const SpectrumAxes axes (r);
    const juce::ScopedLock sl (analyser.lock);

    if (juce::Point<float> dot; axes.findDominantDot (analyser, dot))
        return SpectrumReadout (axes, analyser, dot).box.getIntersection (r);

    return {};
}

} // namespace nuv
