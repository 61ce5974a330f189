#include "ui/Impl.h"

#include "ui/TextLine.h"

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

    const float logRange = std::log (1000.0f);
    const float ix, iy, iw, ih;
};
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
    const auto ix = axes.ix;
    const auto iy = axes.iy;
    const auto iw = axes.iw;
    const auto ih = axes.ih;
    const auto logRange = axes.logRange;
    const auto xOf = [&axes] (float f) { return axes.xOf (f); };
    const auto yOf = [&axes] (float v) { return axes.yOf (v); };
    const auto tilt = SpectrumAxes::tilt;

    const juce::ScopedLock sl (analyser.lock);

    juce::Path curve, peak;

    for (int i = 0; i < Analyser::numBands; ++i)
    {
        const auto f = 20.0f * std::pow (1000.0f, (float) i / 511.0f);
        const auto x = ix + iw * (float) i / 511.0f;
        const auto yc = yOf (analyser.spectrum[(size_t) i] + tilt (f));
        const auto yp = yOf (analyser.spectrumPeak[(size_t) i] + tilt (f));

        if (i == 0)
        {
            curve.startNewSubPath (x, yc);
            peak.startNewSubPath (x, yp);
        }
        else
        {
            curve.lineTo (x, yc);
            peak.lineTo (x, yp);
        }
    }

    auto fill = curve;
    fill.lineTo (ix + iw, iy + ih);
    fill.lineTo (ix, iy + ih);
    fill.closeSubPath();

    if (t.gradient)
    {
        juce::ColourGradient gradient (t.g0, ix, 0.0f, t.g2, ix + iw, 0.0f, false);
        gradient.addColour (0.5, t.g1);
        g.setGradientFill (gradient);
        g.setOpacity (0.85f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (t.c6.withAlpha ((juce::uint8) 0x66), 0.0f, iy,
                                                 t.c6.withAlpha ((juce::uint8) 0x08), 0.0f, iy + ih, false));
    }

    g.fillPath (fill);
    g.setOpacity (1.0f);

    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (t.c4);
    g.strokePath (peak, thin);

    const juce::PathStrokeType line (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (t.c3);
    g.strokePath (curve, line);

    const auto f = analyser.dominantFreq;
    const auto level = analyser.dominantLevel;

    if (f > 25.0f && level > -70.0f)
    {
        const auto xd = xOf (f);
        const auto band = juce::jlimit (0, Analyser::numBands - 1,
                                        (int) std::round (std::log (f / 20.0f) * 511.0f / logRange));
        const auto yd = yOf (analyser.spectrum[(size_t) band] + tilt (f));

        g.setColour (t.c5);
        g.fillEllipse (xd - 3.0f, yd - 3.0f, 6.0f, 6.0f);

        // The text is shaped once, for its width and its drawing alike (as drawTextLine would draw
        // it: one line from the left, centred in height); it changes with nearly every frame.
        // A narrow strip has no room for the whole readout: without the level it fits from the
        // smallest strip on, and it never reaches left of the panel, over the level block.
        const auto font = makeMonoFont (11.0f, true);
        juce::GlyphArrangement readout;
        const auto shape = [&readout, &font] (const juce::String& text)
        {
            readout.clear();
            readout.addLineOfText (font, text, 0.0f, 0.0f);
            return readout.getBoundingBox (0, readout.getNumGlyphs(), true).getWidth() + 12.0f;
        };

        auto bw = shape (formatSpectrumReadout (f, level));

        if (bw > iw)
            bw = shape (formatSpectrumNote (f));

        const auto bx = juce::jmax (ix, juce::jmin (ix + iw - bw, xd + 10.0f));

        // Whatever does not fit is cut at the panel's edge rather than drawn over its neighbour.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (r.getSmallestIntegerContainer());

        g.setColour (t.c0.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (juce::Rectangle<float> (bx, iy + 12.0f, bw, 18.0f));

        g.setFont (font);
        g.setColour (t.c5);
        readout.justifyGlyphs (0, readout.getNumGlyphs(), 0.0f, 0.0f, bw, 18.0f, juce::Justification::centredLeft);
        readout.draw (g, juce::AffineTransform::translation (bx + 6.0f, iy + 12.0f));
    }

    if (Layout::isBigLook ((float) getHeight()))
        drawTextLine (g, "ESPECTRO", { r.getX() + 12.0f, r.getY() + r.getHeight() - 20.0f, 120.0f, 14.0f },
                      makeMonoFont (10.0f, true), t.c2, juce::Justification::centredLeft);
}

} // namespace nuv
