/*
 * Checks that each live panel of the painted frame (spectrum, scope, waveform) matches a reference
 * made here: a copy of the view's decor cache with the panel drawn over it through juce::Graphics,
 * clipped to that panel. setMeters fills the shared Analyser with repeatable values, and the
 * view's paint and the local draw functions then both read that same analyser. The view must be
 * painted before the reference is built, because the reference starts from the decor cache. A
 * second test paints at twice the scale with caching on and with caching off and requires the two
 * images to be identical.
 */
#include "ui/Impl.h"
#include "ui/TextLine.h"
#include "support/PaintedView.h"
#include "support/PixelDifferences.h"
#include "support/QuietView.h"
#include "support/TempHome.h"

#include <cmath>
#include <functional>
#include <random>

// The spectrum's fill and lines, the scope's dots and the waveform's columns change with every
// frame. Each panel of the view's frame must be, pixel for pixel, its decor with these drawn over
// it straight through juce::Graphics from the analyser's values: the fill as a path, the two
// spectrum lines as stroked paths, the dots and columns as rectangles.
namespace
{
    // Three sounds that place the spectrum in the middle, at the bottom and at the top of its
    // range.
    enum class Sound { pink, silence, fullScale };

    /** The analyser's spectrum, scope and waveform as some sound leaves them. */
    void setMeters (Analyser& a, Sound sound)
    {
        // The lock is held for the whole fill, so the spectrum, scope and waveform are written as
        // one set.
        const juce::ScopedLock sl (a.lock);
        // A fixed seed gives the same values on every call, so a failure can be reproduced.
        std::mt19937 random (17);
        std::normal_distribution<float> noise (0.0f, 0.25f);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        // drawSpectrum reads indices 0 to 511, so the spectrum and its peaks need at least 512
        // entries.
        for (size_t i = 0; i < a.spectrum.size(); ++i)
        {
            switch (sound)
            {
                // Jagged, with steep spikes whose mitred corners stick out.
                case Sound::pink:
                    a.spectrum[i] = -25.0f - 30.0f * unit (random);
                    a.spectrumPeak[i] = a.spectrum[i] + 8.0f * unit (random);
                    break;
                // -100 dB lies below the -60 dB floor even after the largest tilt of about +13 dB,
                // so both lines clamp to the bottom edge.
                case Sound::silence:    a.spectrum[i] = a.spectrumPeak[i] = -100.0f; break;
                // At 0 dB a positive tilt clamps the line to the top; at 20 Hz the tilt of about
                // -16.9 dB puts it 28% of the way down.
                case Sound::fullScale:  a.spectrum[i] = a.spectrumPeak[i] = 0.0f; break;
            }
        }

        // Fixed values, so nothing left from the previous sound carries into this paint.
        a.dominantFreq = 0.0f;
        a.dominantLevel = -100.0f;

        for (size_t i = 0; i < a.scopeL.size(); ++i)
        {
            switch (sound)
            {
                case Sound::silence:    a.scopeL[i] = a.scopeR[i] = 0.0f; break;
                case Sound::pink:
                    a.scopeL[i] = noise (random);
                    a.scopeR[i] = 0.6f * a.scopeL[i] + noise (random);
                    break;
                case Sound::fullScale:
                    // Beyond full scale too: the dots stop at the diamond's square.
                    a.scopeL[i] = (i % 3 == 0 ? 1.4f : 1.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
                    a.scopeR[i] = i % 4 < 2 ? 1.0f : -1.2f;
                    break;
            }
        }

        // Full scale gives a negative correlation, which drawScope shows in the alert colour c5.
        a.correlation = sound == Sound::fullScale ? -0.6f : 0.4f;

        for (size_t k = 0; k < a.waveformPeak.size(); ++k)
        {
            switch (sound)
            {
                // Quiet stretches too: columns too quiet to be drawn, and columns held at a pixel.
                case Sound::pink:       a.waveformPeak[k] = k % 7 == 0 ? 0.004f * unit (random) : 0.8f * unit (random); break;
                case Sound::silence:    a.waveformPeak[k] = 0.0f; break;
                case Sound::fullScale:  a.waveformPeak[k] = k % 5 == 0 ? 1.3f : 1.0f; break;
            }

            // Each column gets a tone between 0 and 1, which mixes c7 and c8 in drawWaveform.
            a.waveformTone[k] = unit (random);
        }

        // The newest column somewhere in the middle of the buffer, so that the shown ones wrap.
        a.waveformColumn = 777;
    }

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, bool bold,
                   juce::Colour colour, juce::Justification justification)
    {
        g.setFont (makeMonoFont (height, bold));
        g.setColour (colour);
        g.drawText (text, area, justification, false);
    }

    // Mitred joins and butt caps, so a spike's corner reaches past its point rather than being
    // rounded off.
    juce::PathStrokeType mitred (float thickness)
    {
        return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }

    void drawSpectrum (juce::Graphics& g, const Theme& t, const Analyser& a, juce::Rectangle<float> q, bool big)
    {
        const auto ix = q.getX() + 6.0f, iy = q.getY() + 6.0f;
        // The inner area is inset 6 px on the left, right and top and 8 px at the bottom, and
        // never has a negative size.
        const auto iw = juce::jmax (q.getWidth() - 12.0f, 0.0f), ih = juce::jmax (q.getHeight() - 14.0f, 0.0f);
        // Maps 0 dB to the top and -60 dB to the bottom, clamped between the two.
        const auto yOf = [iy, ih] (float v) { return iy + ih * juce::jlimit (0.0f, 1.0f, v / -60.0f); };

        juce::Path curve, peak;

        for (int i = 0; i < 512; ++i)
        {
            // Log-spaced frequencies: i = 0 gives 20 Hz and i = 511 gives 20 kHz.
            const auto f = 20.0 * std::pow (1000.0, i / 511.0);
            // Rises 3 dB per octave around 1 kHz: about -16.9 dB at 20 Hz and +13 dB at 20 kHz.
            const auto tilt = (float) (3.0 * std::log2 (f / 1000.0));
            const auto x = ix + iw * (float) i / 511.0f;
            const juce::Point<float> c (x, yOf (a.spectrum[(size_t) i] + tilt)), p (x, yOf (a.spectrumPeak[(size_t) i] + tilt));

            if (i == 0)
            {
                curve.startNewSubPath (c);
                peak.startNewSubPath (p);
            }
            else
            {
                curve.lineTo (c);
                peak.lineTo (p);
            }
        }

        // The fill is the curve, closed down along the bottom edge of the inner area.
        auto fill = curve;
        fill.lineTo (ix + iw, iy + ih);
        fill.lineTo (ix, iy + ih);
        fill.closeSubPath();

        // Gradient themes fill left to right through g0, g1 and g2 at 85% opacity; other themes
        // fade c6 downward from alpha 0x66 to 0x08.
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

        // The peak line is stroked first, so the main curve lies over it where the two meet.
        g.setColour (t.c4);
        g.strokePath (peak, mitred (1.0f));
        g.setColour (t.c3);
        g.strokePath (curve, mitred (1.4f));

        if (big)
            drawText (g, "ESPECTRO", { q.getX() + 12.0f, q.getBottom() - 20.0f, 120.0f, 14.0f }, 10.0f, true, t.c2,
                      juce::Justification::centredLeft);
    }

    void drawScope (juce::Graphics& g, const Theme& t, const Analyser& a, juce::Rectangle<float> s, bool big)
    {
        const auto cx = s.getCentreX(), cy = s.getCentreY() + (big ? 6.0f : 0.0f);
        // The dots' half-width is 40% of the panel's shorter side.
        const auto r = 0.4f * juce::jmin (s.getWidth(), s.getHeight());

        g.setColour (t.c3);

        // Every second sample of the first 2048 gives 1024 dots, so the scope buffers need at
        // least 2048 entries.
        for (int i = 0; i < 2048; i += 2)
        {
            const auto l = a.scopeL[(size_t) i], q = a.scopeR[(size_t) i];
            // Opacity depends on the index and runs from 0.35 to 0.746; for example i = 2 gives
            // 15838 % 100 = 38, so 0.35 + 0.152 = 0.502.
            g.setOpacity (0.35f + (float) ((7919 * i) % 100) * 0.4f / 100.0f);
            // Mid/side axes turned 45 degrees, each clamped to ±1, so every dot stays inside a
            // square of side 2r; with L = R = 1 the vertical value 1.414 is clamped to the top.
            g.fillRect (juce::Rectangle<float> (cx + r * juce::jlimit (-1.0f, 1.0f, 0.7071f * (q - l)),
                                                cy - r * juce::jlimit (-1.0f, 1.0f, 0.7071f * (l + q)), 1.6f, 1.6f));
        }

        g.setOpacity (1.0f);
        const auto corr = a.correlation;

        if (big)
            drawText (g, (corr >= 0.0f ? "+" : "") + juce::String (corr, 2), { s.getRight() - 70.0f, s.getY() + 6.0f, 60.0f, 14.0f },
                      10.0f, false, t.c2, juce::Justification::centredRight);

        g.setColour (corr < 0.0f ? t.c5 : t.c3);
        // The 4 x 7 mark spans 14 px inside each side, from -1 to +1; a correlation of -0.6 puts
        // it at 0.2 of that span.
        g.fillRect (juce::Rectangle<float> (s.getX() + 14.0f + (s.getWidth() - 28.0f) * (0.5f * corr + 0.5f) - 2.0f,
                                            s.getBottom() - 11.0f, 4.0f, 7.0f));
    }

    void drawWaveform (juce::Graphics& g, const Theme& t, const Analyser& a, juce::Rectangle<float> w, bool big)
    {
        const auto ix = w.getX() + 6.0f, iy = w.getY() + 8.0f;
        const auto iw = juce::jmax (w.getWidth() - 12.0f, 0.0f), ih = juce::jmax (w.getHeight() - 16.0f, 0.0f);
        const auto mid = iy + ih / 2.0f;
        // One column per whole pixel of inner width, at most 1200, which is also the ring's
        // length.
        const auto n = juce::jmin ((int) iw, 1200);

        for (int b = 0; b < n; ++b)
        {
            // Adding 2400 keeps the index from going negative; with n = 888 and the newest column
            // at 777, b = 0 reads index 1089, and the read wraps to index 0 at b = 111.
            const auto k = (size_t) ((a.waveformColumn - n + 2400 + b) % 1200);
            // Peaks above full scale, such as 1.3, are drawn at full height.
            const auto p = juce::jmin (a.waveformPeak[k], 1.0f);

            // Columns below 0.002 leave the decor showing.
            if (p < 0.002f)
                continue;

            // Columns on whole pixels, so that a wave of columns wider than a pixel has no seams.
            const auto cw = iw / (float) n;
            const auto left = std::round (ix + (float) b * cw), right = std::round (ix + (float) (b + 1) * cw);
            // A peak of 0.003 with ih = 200 gives 0.3 px, which is raised to 1, so the column is 2
            // px tall.
            const auto h = juce::jmax (ih / 2.0f * p, 1.0f);
            g.setColour (t.c7.interpolatedWith (t.c8, a.waveformTone[k]));
            // When both edges round to the same pixel, the column is still drawn 1 px wide.
            g.fillRect (juce::Rectangle<float> (left, mid - h, juce::jmax (right - left, 1.0f), 2.0f * h));
        }

        if (big)
            drawText (g, juce::String::fromUTF8 (u8"EN VIVO · no se graba"), { w.getX() + 12.0f, w.getY() + 4.0f, 260.0f, 14.0f },
                      10.0f, true, t.c2, juce::Justification::centredLeft);
    }
}

TEST (ImplPaintLive, SpectrumScopeAndWaveformAreTheGraphicsDrawingsOverTheDecor)
{
    TempHome home;
    auto view = makeQuietView();

    const struct { int width, height; } sizes[] = { { 1600, 130 }, { 900, 90 }, { 1400, 860 }, { 900, 600 } };

    const ThemeCase themes[] = { { "plain dark", 1, 1, 1.0f }, { "gradient", 2, 2, 1.0f }, { "plain light", 5, 5, 1.0f },
                                 { "fading into a gradient", 1, 7, 0.4f } };

    const struct
    {
        const char* name;
        Sound sound;
    } sounds[] = { { "pink noise", Sound::pink }, { "silence", Sound::silence }, { "full scale", Sound::fullScale } };

    using Draw = std::function<void (juce::Graphics&, const Theme&, const Analyser&, juce::Rectangle<float>, bool)>;

    const struct
    {
        const char* name;
        // Selects which rectangle of Layout holds this panel.
        juce::Rectangle<float> Layout::*panel;
        Draw draw;
    } drawings[] = { { "spectrum", &Layout::spectrum, drawSpectrum }, { "scope", &Layout::scope, drawScope },
                     { "waveform", &Layout::waveform, drawWaveform } };

    int compared = 0;

    for (const auto size : sizes)
    {
        view->setSize (size.width, size.height);
        // The big look follows from the height alone and decides whether the labels are drawn.
        const auto big = Layout::isBigLook ((float) size.height);
        const auto layout = view->computeLayout();

        for (const auto& theme : themes)
        {
            theme.showOn (*view);

            for (const auto& sound : sounds)
            {
                setMeters (view->analyser, sound.sound);
                juce::Image frame (juce::Image::ARGB, size.width, size.height, true);
                {
                    juce::Graphics g (frame);
                    view->paint (g);
                }

                for (const auto& drawing : drawings)
                {
                    // Comparison works on whole pixels, so the panel's rectangle is widened to
                    // integer bounds.
                    auto panel = (layout.*drawing.panel).getSmallestIntegerContainer();

                    // The theme's name is written over the waveform's bottom right corner.
                    if (drawing.panel == &Layout::waveform)
                        panel = panel.withTrimmedRight (200);

                    // Some sizes leave a panel with no area, and it has nothing to compare.
                    if (panel.isEmpty())
                        continue;

                    // Built from the decor cache left by the paint just above, so it holds this
                    // size's and this theme's decor.
                    auto reference = view->decorCache.getImage().createCopy();
                    {
                        juce::Graphics g (reference);
                        // Clipping to the panel reproduces how the frame's panel edges are cut.
                        g.reduceClipRegion (panel);
                        drawing.draw (g, view->getThemeColours(), view->analyser, layout.*drawing.panel, big);
                    }

                    // Each colour channel may differ by up to 2.
                    const auto differences = PixelDifferences::between (frame.getClippedImage (panel), reference.getClippedImage (panel), 2);
                    EXPECT_EQ (differences.count, 0)
                        << drawing.name << ", " << sound.name << " in a " << theme.name << " theme at " << size.width << "x"
                        << size.height << ": first at " << (differences.first + panel.getPosition()).toString()
                        << ", largest channel difference " << differences.largest;
                    ++compared;
                }
            }
        }
    }

    // At most 144 comparisons (4 sizes x 4 themes x 3 sounds x 3 panels); more than 100 means few
    // panels were skipped as empty.
    EXPECT_GT (compared, 100);
}

// On a display that scales the view (a high-density screen), the decor's image, which holds one
// pixel per unit, would be enlarged and blurred: the frame must be drawn afresh at the display's
// own resolution, as with every cache off.
TEST (ImplPaintLive, AScaledDisplayIsDrawnAtItsOwnResolution)
{
    TempHome home;
    auto view = makeQuietView();
    setMeters (view->analyser, Sound::pink);

    for (const auto size : { juce::Point<int> (1600, 130), juce::Point<int> (1400, 860) })
    {
        view->setSize (size.x, size.y);

        const auto paintAtTwice = [&view] (bool caching)
        {
            // Caching is switched only for this paint and restored afterwards.
            const juce::ScopedValueSetter<bool> cachingForThisPaint (view->paintCaching, caching);
            juce::Image image (juce::Image::ARGB, 2 * view->getWidth(), 2 * view->getHeight(), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            view->paint (g);
            return image;
        };

        // Caching on and caching off must match exactly at the scaled resolution.
        const auto differences = PixelDifferences::between (paintAtTwice (false), paintAtTwice (true), 0);
        EXPECT_EQ (differences.count, 0) << "at " << size.x << "x" << size.y << ": first at " << differences.first.toString()
                                         << ", largest channel difference " << differences.largest;
    }
}
