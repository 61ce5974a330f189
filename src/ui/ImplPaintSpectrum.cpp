#include "ui/Impl.h"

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

    /** How far a line's stroke can reach from its points: a mitred corner at a sharp peak
        sticks out up to three thicknesses beyond the stroke's edge before the framework blunts it.
    */
    static float strokeReach (float thickness) { return thickness / 2.0f + 3.0f * thickness; }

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

/** The curve's and the peak-hold line's paths through the bands' points, and the area under the
    curve down to the inner area's bottom.
*/
struct SpectrumPaths
{
    SpectrumPaths (const SpectrumAxes& axes, const Analyser& a)
    {
        for (int i = 0; i < Analyser::numBands; ++i)
        {
            const auto x = axes.ix + axes.iw * (float) i / 511.0f;
            const auto curveY = axes.bandY (a.spectrum[(size_t) i], i);
            const auto peakY = axes.bandY (a.spectrumPeak[(size_t) i], i);

            if (i == 0)
            {
                curve.startNewSubPath (x, curveY);
                peak.startNewSubPath (x, peakY);
            }
            else
            {
                curve.lineTo (x, curveY);
                peak.lineTo (x, peakY);
            }
        }

        area = curve;
        area.lineTo (axes.ix + axes.iw, axes.iy + axes.ih);
        area.lineTo (axes.ix, axes.iy + axes.ih);
        area.closeSubPath();
    }

    juce::Path curve, peak, area;
};

juce::PathStrokeType lineStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

/** The area's fill: the theme's gradient across the panel at 0.85, or its fill colour fading
    towards the bottom.
*/
void fillArea (juce::Graphics& g, const Theme& t, const SpectrumAxes& axes, const juce::Path& area)
{
    if (t.gradient)
    {
        juce::ColourGradient gradient (t.g0, axes.ix, 0.0f, t.g2, axes.ix + axes.iw, 0.0f, false);
        gradient.addColour (0.5, t.g1);
        g.setGradientFill (gradient);
        g.setOpacity (0.85f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (t.c6.withAlpha ((juce::uint8) 0x66), 0.0f, axes.iy,
                                                 t.c6.withAlpha ((juce::uint8) 0x08), 0.0f, axes.iy + axes.ih, false));
    }

    g.fillPath (area);
    g.setOpacity (1.0f);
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

    const SpectrumPaths paths (axes, analyser);

    fillArea (g, t, axes, paths.area);

    g.setColour (t.c4);
    g.strokePath (paths.peak, lineStroke (SpectrumAxes::peakThickness));

    g.setColour (t.c3);
    g.strokePath (paths.curve, lineStroke (SpectrumAxes::curveThickness));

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

        drawReading (g, readout.text, box.translated (6.0f, 0.0f), SpectrumReadout::getFont(), t.c5,
                     juce::Justification::centredLeft);
    }

    if (Layout::isBigLook ((float) getHeight()))
        drawTextLine (g, "ESPECTRO", { r.getX() + 12.0f, r.getY() + r.getHeight() - 20.0f, 120.0f, 14.0f },
                      makeMonoFont (10.0f, true), t.c2, juce::Justification::centredLeft);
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
        top = juce::jmin (top, curve, peak);
        bottom = juce::jmax (bottom, curve, peak);
    }

    const auto reach = SpectrumAxes::strokeReach (juce::jmax (SpectrumAxes::curveThickness, SpectrumAxes::peakThickness));
    top -= reach;
    bottom += reach;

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
