#include "ui/Impl.h"

#include "ui/TextLine.h"

#include <cmath>

namespace nuv
{

namespace
{

constexpr auto pi = juce::MathConstants<float>::pi;

juce::PathStrokeType mitredStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

/** -6 LUFS at the top of the history, -36 at the bottom. */
float historyY (juce::Rectangle<float> h, float lufs)
{
    return h.getY() + h.getHeight() * juce::jlimit (0.0f, 1.0f, (-6.0f - lufs) / 30.0f);
}

void drawLoudnessHistory (juce::Graphics& g, juce::Rectangle<float> h, const std::vector<float>& values, juce::Colour colour)
{
    const auto n = (int) values.size();

    if (n < 2)
        return;

    const auto m = juce::jmin (n, Analyser::maxHistoryLength);
    juce::Path path;
    bool penDown = false;
    bool hasLine = false;

    for (int i = 0; i < m; ++i)
    {
        const auto v = values[(size_t) (n - m + i)];

        // A gap in the programme (silence under -70) breaks the line rather than bridging it.
        if (v < -70.0f)
        {
            penDown = false;
            continue;
        }

        const auto x = h.getX() + (float) i * h.getWidth() / 899.0f;
        const auto y = historyY (h, v);

        if (penDown)
        {
            path.lineTo (x, y);
            hasLine = true;
        }
        else
        {
            path.startNewSubPath (x, y);
            penDown = true;
        }
    }

    if (! hasLine)
        return;

    g.setColour (colour);
    g.strokePath (path, mitredStroke (1.5f));
}

/** The big view's loudness box i: its label in the top 11 pixels, its value in the 20 below. */
juce::Rectangle<float> loudnessBox (juce::Rectangle<float> p, int i)
{
    return { p.getX() + 190.0f + 112.0f * (float) (i % 2), p.getY() + 24.0f + 36.0f * (float) (i / 2), 106.0f, 31.0f };
}

/** The loudness history's frame inside the big view's loudness panel. */
juce::Rectangle<float> historyArea (juce::Rectangle<float> p)
{
    return { p.getX() + 12.0f, p.getY() + 104.0f, p.getWidth() - 24.0f, p.getHeight() - 116.0f };
}

/** The VU arc's centre and radii, and its scale from -20 to +3 dB across the top of the centre. */
struct VuScale
{
    VuScale (juce::Rectangle<float> v, bool big)
        : cx (v.getX() + v.getWidth() / 2.0f),
          cy (big ? v.getBottom() - 12.0f : v.getBottom() + 30.0f),
          // Below 108 pixels the strip's scale shrinks, so that the needle's tip stays in view.
          r (big ? juce::jmin (0.45f * v.getWidth(), 0.95f * v.getHeight()) : juce::jmin (128.0f, v.getHeight() + 20.0f)),
          needleStart (big ? 0.0f : 0.45f * r)
    {
    }

    static float angleOf (float position)   { return (1.25f + 0.5f * position) * pi; }
    static float positionOf (float db)      { return juce::jlimit (0.0f, 1.0f, (db + 20.0f) / 23.0f); }

    juce::Point<float> pointAt (float angle, float radius) const
    {
        return { cx + radius * std::cos (angle), cy + radius * std::sin (angle) };
    }

    /** The needle for a level in dB; drawn 2.5 pixels thick. */
    juce::Line<float> needle (float db) const
    {
        const auto a = angleOf (positionOf (db));
        return { pointAt (a, needleStart), pointAt (a, r + 6.0f) };
    }

    static constexpr float needleThickness = 2.5f;

    const float cx, cy, r, needleStart;
};

/** The scope's diamond: its centre and half-diagonal, and where a pair of samples lands in it. */
struct ScopeShape
{
    ScopeShape (juce::Rectangle<float> s, bool big)
        : cx (s.getX() + s.getWidth() / 2.0f),
          cy (s.getY() + s.getHeight() / 2.0f + (big ? 6.0f : 0.0f)),
          r (0.4f * juce::jmin (s.getWidth(), s.getHeight()))
    {
    }

    /** The dot of one left and right sample, dotSize pixels square. */
    juce::Rectangle<float> dot (float l, float q) const
    {
        return { cx + r * juce::jlimit (-1.0f, 1.0f, 0.7071f * (q - l)),
                 cy - r * juce::jlimit (-1.0f, 1.0f, 0.7071f * (l + q)), dotSize, dotSize };
    }

    /** Calls draw (dot, shade) for each dot of the analyser's scope buffer: a fixed scatter of
        opacities, one of numShades (see opacityOf), gives the cloud some depth without any state.
    */
    template <typename Draw>
    void forEachDot (const Analyser& a, Draw&& draw) const
    {
        for (int i = 0; i < Analyser::scopeSize; i += dotStep)
            draw (dot (a.scopeL[(size_t) i], a.scopeR[(size_t) i]), (7919 * i) % numShades);
    }

    static constexpr int numShades = 100;

    static float opacityOf (int shade)   { return 0.35f + (float) shade * 0.4f / 100.0f; }

    /** The correlation's mark on its track at the panel's foot. */
    static juce::Rectangle<float> correlationMark (juce::Rectangle<float> s, float corr)
    {
        return { s.getX() + 14.0f + (s.getWidth() - 28.0f) * (0.5f * corr + 0.5f) - 2.0f, s.getBottom() - 11.0f, 4.0f, 7.0f };
    }

    /** The big view's correlation value, at the panel's top right. */
    static juce::Rectangle<float> correlationValue (juce::Rectangle<float> s)
    {
        return { s.getRight() - 70.0f, s.getY() + 6.0f, 60.0f, 14.0f };
    }

    // Every other sample pair of the scope's buffer is drawn.
    static constexpr int dotStep = 2;
    static constexpr float dotSize = 1.6f;

    const float cx, cy, r;
};

/** The waveform's inner area, its columns and its marker flash. */
struct WaveformShape
{
    explicit WaveformShape (juce::Rectangle<float> w)
        : ix (w.getX() + 6.0f),
          iy (w.getY() + 8.0f),
          iw (juce::jmax (w.getWidth() - 12.0f, 0.0f)),
          ih (juce::jmax (w.getHeight() - 16.0f, 0.0f)),
          mid (iy + ih / 2.0f),
          n (juce::jmin ((int) iw, Analyser::numColumns))
    {
    }

    /** The analyser's column shown b-th from the left. */
    int columnIndex (const Analyser& a, int b) const
    {
        return (a.waveformColumn - n + 2 * Analyser::numColumns + b) % Analyser::numColumns;
    }

    /** Half the height of a column of this peak; 0 for one too quiet to be drawn. */
    float halfHeight (float peak) const
    {
        peak = juce::jmin (peak, 1.0f);
        return peak < 0.002f ? 0.0f : juce::jmax (ih / 2.0f * peak, 1.0f);
    }

    juce::Rectangle<float> flashBar() const   { return { ix + iw - 3.0f, iy, 3.0f, ih }; }

    /** Calls draw (column, tone) for each column loud enough to be drawn, tone from 0 to 1. */
    template <typename Draw>
    void forEachColumn (const Analyser& a, Draw&& draw) const
    {
        if (n <= 0)
            return;

        const auto cw = iw / (float) n;

        // Columns wider than a pixel are snapped to whole pixels: fractional edges would leave
        // anti-aliased seams that stripe and dim the whole wave.
        for (int b = 0; b < n; ++b)
        {
            const auto k = (size_t) columnIndex (a, b);
            const auto half = halfHeight (a.waveformPeak[k]);

            if (half <= 0.0f)
                continue;

            const auto left = std::round (ix + (float) b * cw);
            const auto right = std::round (ix + (float) (b + 1) * cw);
            draw (juce::Rectangle<float> (left, mid - half, juce::jmax (right - left, 1.0f), 2.0f * half), a.waveformTone[k]);
        }
    }

    const float ix, iy, iw, ih, mid;
    const int n;
};

/** The big view's short-term loudness, in large type left of the value boxes. */
juce::Rectangle<float> shortTermBox (juce::Rectangle<float> p)
{
    return { p.getX() + 12.0f, p.getY() + 22.0f, 170.0f, 52.0f };
}

/** Limits the drawing to one panel while it lives, when any of the panel is to be drawn at all.
    A frame repainted in part has a clip of several rectangles, each of which every fill is
    checked against; inside one panel only one or two of them remain.
*/
class PanelClip
{
public:
    PanelClip (juce::Graphics& g, juce::Rectangle<float> panel)
        : graphics (g),
          bounds (panel.getSmallestIntegerContainer()),
          visible (g.clipRegionIntersects (bounds))
    {
        if (visible)
        {
            g.saveState();
            g.reduceClipRegion (bounds);
        }
    }

    ~PanelClip()
    {
        if (visible)
            graphics.restoreState();
    }

    explicit operator bool() const noexcept   { return visible; }

private:
    juce::Graphics& graphics;
    const juce::Rectangle<int> bounds;
    const bool visible;

    JUCE_DECLARE_NON_COPYABLE (PanelClip)
};

// Text and anti-aliased edges may reach a little beyond the boxes they are laid out in.
constexpr float textSlack = 3.0f;

} // namespace

void Impl::paint (juce::Graphics& g)
{
    const auto t = getThemeColours();
    const auto layout = computeLayout();

    // The decor's image holds one pixel per unit of the view. A display that scales the view (a
    // high-density screen) gets everything drawn afresh at its own resolution, rather than those
    // pixels enlarged and blurred.
    const auto unitScale = std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
    const juce::ScopedValueSetter<bool> cachingAtThisScale (paintCaching, paintCaching && unitScale);

    if (paintCaching)
    {
        DecorCache::Key key;
        key.width = getWidth();
        key.height = getHeight();
        key.colours = t;
        key.meterTarget = settings.meterTarget;
        key.smallButtons = areSmallButtonsDecor (layout.rec);
        key.hoveredButton = key.smallButtons ? hoveredButton : -1;

        decorCache.draw (g, key, [this, &t, &layout] (juce::Graphics& dg) { paintDecor (dg, t, layout); });
    }
    else
    {
        g.fillAll (t.c0);
        paintDecor (g, t, layout);
    }

    paintLive (g, t, layout);
}

void Impl::paintDecor (juce::Graphics& g, const Theme& t, const Layout& layout) const
{
    const auto viewWidth = (float) getWidth();
    const auto viewHeight = (float) getHeight();
    const auto big = Layout::isBigLook (viewHeight);

    const auto drawVerticalDivider = [&g, &t] (float x, float top, float bottom)
    {
        g.setColour (t.c1);
        g.fillRect (juce::Rectangle<float> (x, top + 10.0f, 1.0f, bottom - top - 20.0f));
    };

    const auto drawHorizontalDivider = [&g, &t, viewWidth] (float y)
    {
        g.setColour (t.c1);
        g.fillRect (juce::Rectangle<float> (10.0f, y, viewWidth - 20.0f, 1.0f));
    };

    const auto& rc = layout.rec;

    if (areSmallButtonsDecor (rc))
        paintSmallButtons (g, t, rc);

    drawVerticalDivider (rc.getRight(), rc.getY(), rc.getBottom());

    //============================================================================== scope
    if (layout.showScope)
    {
        const auto& s = layout.scope;
        const ScopeShape shape (s, big);
        const auto cx = shape.cx;
        const auto cy = shape.cy;
        const auto r = shape.r;

        g.setColour (t.c1);
        juce::Path diamond;
        diamond.startNewSubPath (cx, cy - r);
        diamond.lineTo (cx + r, cy);
        diamond.lineTo (cx, cy + r);
        diamond.lineTo (cx - r, cy);
        diamond.closeSubPath();
        g.strokePath (diamond, mitredStroke (1.0f));
        g.drawLine (cx - r / 2.0f, cy - r / 2.0f, cx + r / 2.0f, cy + r / 2.0f);
        g.drawLine (cx + r / 2.0f, cy - r / 2.0f, cx - r / 2.0f, cy + r / 2.0f);

        if (big)
            drawTextLine (g, juce::String::fromUTF8 (u8"ESTÉREO"), { s.getX() + 10.0f, s.getY() + 6.0f, 120.0f, 14.0f },
                          makeMonoFont (10.0f, true), t.c2, juce::Justification::centredLeft);

        g.setColour (t.c1);
        g.fillRect (juce::Rectangle<float> (s.getX() + 14.0f, s.getBottom() - 8.0f, s.getWidth() - 28.0f, 2.0f));

        drawVerticalDivider (s.getRight(), s.getY(), s.getBottom());
    }

    //============================================================================== loudness
    if (! big)
    {
        paintLevelStripDecor (g, t, layout.loudnessStrip);
        drawVerticalDivider (layout.loudnessStrip.getRight(), 0.0f, viewHeight);
    }
    else
    {
        const auto& p = layout.loudnessPanel;

        drawTextLine (g, "LOUDNESS  (clic = reiniciar)", { p.getX() + 12.0f, p.getY() + 6.0f, 260.0f, 14.0f },
                      makeMonoFont (10.0f, true), t.c2, juce::Justification::centredLeft);
        drawTextLine (g, "LUFS corto", { p.getX() + 12.0f, p.getY() + 72.0f, 170.0f, 14.0f },
                      makeMonoFont (10.0f, false), t.c2, juce::Justification::centredLeft);

        const juce::String labels[] = { "MOMENT.", "INTEGRADO", "TRUE PEAK", "LRA" };

        for (int i = 0; i < 4; ++i)
            drawTextLine (g, labels[i], loudnessBox (p, i).withHeight (11.0f), makeMonoFont (9.0f, false), t.c2,
                          juce::Justification::centredLeft);

        const auto h = historyArea (p);
        g.setColour (t.c1);
        g.drawRect (h, 1.0f);

        const auto target = (float) settings.meterTarget;
        const auto yT = historyY (h, target);
        const float dashes[] = { 4.0f, 4.0f };
        g.setColour (t.c4);
        g.drawDashedLine ({ h.getX(), yT, h.getRight(), yT }, dashes, 2, 1.0f);

        drawVerticalDivider (p.getRight(), p.getY(), p.getBottom());
    }

    //============================================================================== spectrum
    paintSpectrumDecor (g, t, layout.spectrum);

    if (! big)
        drawVerticalDivider (layout.spectrum.getRight(), 0.0f, viewHeight);

    //============================================================================== VU
    if (layout.showVU)
    {
        const auto& v = layout.vu;
        const VuScale vu (v, big);

        for (int i = 0; i <= 23; ++i)
        {
            const auto major = i % 5 == 0 || i == 23;
            const auto a = VuScale::angleOf ((float) i / 23.0f);
            g.setColour (i >= 20 ? t.c5 : t.c2);
            g.drawLine ({ vu.pointAt (a, vu.r - (major ? 14.0f : 8.0f)), vu.pointAt (a, vu.r) }, major ? 2.5f : 1.5f);
        }

        juce::Path redZone;
        redZone.addCentredArc (vu.cx, vu.cy, vu.r + 4.0f, vu.r + 4.0f, 0.0f, 6.8636975f, 7.068584f, true);
        g.setColour (t.c5);
        g.strokePath (redZone, mitredStroke (4.0f));

        const struct
        {
            const char* text;
            float db;
        } labels[] = { { "-20", -20.0f }, { "-10", -10.0f }, { "-5", -5.0f }, { "0", 0.0f }, { "+3", 3.0f } };

        for (const auto& label : labels)
        {
            const auto a = VuScale::angleOf (VuScale::positionOf (label.db));
            const auto at = vu.pointAt (a, vu.r - 30.0f);
            drawTextLine (g, label.text, { at.x - 15.0f, at.y - 7.0f, 30.0f, 14.0f }, makeMonoFont (10.0f, true),
                          label.db >= 0.0f ? t.c5 : t.c2, juce::Justification::centred);
        }

        // The needle never reaches the label's corner, so the label may lie under it.
        drawTextLine (g, "VU", { v.getX() + 8.0f, v.getBottom() - 18.0f, 30.0f, 14.0f }, makeMonoFont (9.0f, false), t.c2,
                      juce::Justification::centredLeft);

        if (! big)
            drawVerticalDivider (v.getRight(), 0.0f, viewHeight);
    }

    if (big)
    {
        drawHorizontalDivider (layout.spectrum.getY() - 1.0f);
        drawHorizontalDivider (layout.waveform.getY() - 1.0f);
    }
}

void Impl::paintLive (juce::Graphics& g, const Theme& t, const Layout& layout) const
{
    const auto viewWidth = (float) getWidth();
    const auto viewHeight = (float) getHeight();
    const auto big = Layout::isBigLook (viewHeight);

    const bool recording = recorder.recording.load();
    const auto texts = getLiveTexts (t, layout);

    // A frame repainted in part skips whatever lies wholly outside the part.
    const auto isInClip = [&g] (juce::Rectangle<float> area)
    {
        return g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (1));
    };

    if (const PanelClip clip (g, layout.rec); clip)
        paintRecPanel (g, t, layout.rec);

    //============================================================================== scope
    if (const PanelClip clip (g, layout.scope); layout.showScope && clip)
    {
        const auto& s = layout.scope;
        const ScopeShape shape (s, big);

        const juce::ScopedLock sl (analyser.lock);

        g.setColour (t.c3);
        shape.forEachDot (analyser, [&g] (juce::Rectangle<float> dot, int shade)
                          {
                              g.setOpacity (ScopeShape::opacityOf (shade));
                              g.fillRect (dot);
                          });

        g.setOpacity (1.0f);

        const auto corr = analyser.correlation;

        drawLiveText (g, texts[textCorrelation]);

        g.setColour (corr < 0.0f ? t.c5 : t.c3);
        g.fillRect (ScopeShape::correlationMark (s, corr));
    }

    //============================================================================== loudness
    if (! big)
    {
        if (const PanelClip clip (g, layout.loudnessStrip); clip)
        {
            paintLevelStrip (g, t, layout.loudnessStrip);

            for (int i = textShortTerm; i <= textLoudnessRange; ++i)
                drawLiveText (g, texts[(size_t) i]);
        }
    }
    else if (const PanelClip clip (g, layout.loudnessPanel); clip)
    {
        const auto& p = layout.loudnessPanel;

        for (int i = textShortTerm; i <= textLoudnessRange; ++i)
            drawLiveText (g, texts[(size_t) i]);

        const auto h = historyArea (p);

        if (isInClip (h))
        {
            const juce::ScopedLock sl (analyser.lock);
            drawLoudnessHistory (g, h, analyser.shortTermHistory, t.c3);
            drawLoudnessHistory (g, h, analyser.integratedHistory, t.c5);
        }

        // The target's label is written over the lines, which would otherwise hide its minus sign;
        // so it is not part of the decor under them.
        drawTextLine (g, juce::String ((int) settings.meterTarget),
                      { h.getRight() - 30.0f, historyY (h, (float) settings.meterTarget) - 13.0f, 28.0f, 12.0f },
                      makeMonoFont (9.0f, false), t.c4, juce::Justification::centredRight);
    }

    //============================================================================== spectrum
    if (const PanelClip clip (g, layout.spectrum); clip)
        paintSpectrum (g, t, layout.spectrum);

    //============================================================================== VU
    if (const PanelClip clip (g, layout.vu); layout.showVU && clip)
    {
        const VuScale vu (layout.vu, big);
        g.setColour (juce::Colour (t.light ? 0xffe5484d : 0xffffb030));
        g.drawLine (vu.needle ((analyser.vuL + analyser.vuR) / 2.0f), VuScale::needleThickness);
    }

    //============================================================================== waveform
    if (const PanelClip clip (g, layout.waveform); clip)
    {
        const auto& w = layout.waveform;
        const WaveformShape shape (w);
        const juce::ScopedLock sl (analyser.lock);

        const auto colourOf = [&t] (float tone) { return t.c7.interpolatedWith (t.c8, tone); };

        shape.forEachColumn (analyser, [&g, &colourOf] (juce::Rectangle<float> column, float tone)
                             {
                                 g.setColour (colourOf (tone));
                                 g.fillRect (column);
                             });

        if (big)
        {
            if (recording)
                drawTextLine (g, "GRABANDO", { w.getX() + 12.0f, w.getY() + 4.0f, 260.0f, 14.0f },
                              makeMonoFont (10.0f, true), t.c5, juce::Justification::centredLeft);
            else
                drawTextLine (g, juce::String::fromUTF8 (u8"EN VIVO · no se graba"), { w.getX() + 12.0f, w.getY() + 4.0f, 260.0f, 14.0f },
                              makeMonoFont (10.0f, true), t.c2, juce::Justification::centredLeft);
        }

        if (isBeforeExpiry (markerFlashExpiry))
        {
            g.setColour (t.c5);
            g.fillRect (shape.flashBar());
        }
    }

    //============================================================================== theme name
    {
        // The name is the fade's target from its first frame on.
        const auto name = getThemeName (getThemes()[(size_t) currentTheme]);
        const auto font = makeMonoFont (10.0f, true);
        const auto tw = getTextWidth (font, name);
        // Its right edge stays a pixel clear of the marker flash at the waveform's right edge.
        const juce::Rectangle<float> box (viewWidth - tw - 24.0f, viewHeight - 22.0f, tw + 14.0f, 16.0f);

        if (isInClip (box))
        {
            g.setColour (t.c0.withAlpha ((juce::uint8) 0xcc));
            g.fillRect (box);
            drawTextLine (g, name, box, font, t.c2, juce::Justification::centred);
        }
    }

    if (recording)
    {
        g.setColour (t.c5);
        g.fillRect (0, 0, getWidth(), 2);
    }

    //============================================================================== status message
    if (isStatusShowing())
    {
        if (const auto box = getStatusBox (layout); isInClip (box))
        {
            const auto font = makeMonoFont (11.0f, true);
            const auto colour = toastIsError ? t.c5 : t.c3;

            g.setColour (t.c0.withAlpha (0.9f));
            g.fillRect (box);
            g.setColour (colour);
            g.drawRect (box, 1.0f);
            drawTextLine (g, toastText, box, font, colour, juce::Justification::centred);
        }
    }
}

Impl::LiveTexts Impl::getLiveTexts (const Theme& t, const Layout& layout) const
{
    LiveTexts texts;

    if (! Layout::isBigLook ((float) getHeight()))
    {
        setLevelStripTexts (texts, t, layout.loudnessStrip);
        return texts;
    }

    const auto& p = layout.loudnessPanel;
    texts[textShortTerm] = { formatLoudness (analyser.shortTerm), t.c3, shortTermBox (p), 44.0f, true };

    // The four boxes hold the readings in the order of LiveTextItem.
    const juce::String values[] = { formatLoudness (analyser.momentary),
                                    formatLoudness (analyser.integrated),
                                    formatTruePeak (analyser.truePeakMax),
                                    formatFixed (analyser.loudnessRange, 1) + " LU" };

    for (int i = 0; i < 4; ++i)
    {
        const auto item = (size_t) (textMomentary + i);
        const auto colour = item == textTruePeak && analyser.truePeakMax > -1.0f ? t.c5 : t.c3;
        texts[item] = { values[i], colour, loudnessBox (p, i).withTrimmedTop (11.0f), 16.0f, true };
    }

    if (layout.showScope)
    {
        const auto corr = analyser.correlation;
        texts[textCorrelation] = { corr >= 0.0f ? "+" + formatFixed (corr, 2) : formatFixed (corr, 2), t.c2,
                                   ScopeShape::correlationValue (layout.scope), 10.0f, false, juce::Justification::centredRight };
    }

    return texts;
}

void Impl::drawLiveText (juce::Graphics& g, const LiveText& text)
{
    if (! text.box.isEmpty() && g.clipRegionIntersects (text.box.getSmallestIntegerContainer().expanded ((int) textSlack)))
        drawReading (g, text.text, text.box, makeMonoFont (text.fontHeight, text.bold), text.colour, text.justification);
}

juce::Rectangle<float> Impl::getStatusBox (const Layout& layout) const
{
    const auto tw = getTextWidth (makeMonoFont (11.0f, true), toastText);
    const auto& q = layout.spectrum;
    const auto top = Layout::isBigLook ((float) getHeight()) ? q.getY() + 8.0f : (float) getHeight() - 24.0f;
    return { q.getX() + 8.0f, top, tw + 20.0f, 18.0f };
}

Impl::LiveAreas Impl::getLiveAreas (const Layout& layout) const
{
    return getLiveAreas (layout, getLiveTexts (getThemeColours(), layout), getRecPanelRows());
}

Impl::LiveAreas Impl::getLiveAreas (const Layout& layout, const LiveTexts& texts, const RecPanelRows& rows) const
{
    const auto big = Layout::isBigLook ((float) getHeight());
    LiveAreas areas {};

    // The button and the rows, which follow the recording's clock, the finishing's progress and
    // the saved state's time; the small buttons too where the rows reach under them. Between
    // those the panel changes only with what the frame key holds. The saved state ends with its
    // status message, at a time of the clock that may pass before the frame is drawn; the
    // recording's rows change once a second.
    const auto& rec = layout.rec;

    if (finishing || rows.state == RecPanelRows::State::success || rows != shownRecRows)
        areas[liveRecPanel] = areSmallButtonsDecor (rec) ? rec.withBottom (Layout::getRecRowsBottom (rec, big) + textSlack) : rec;

    const juce::ScopedLock sl (analyser.lock);

    if (layout.showScope)
    {
        const auto& s = layout.scope;
        const ScopeShape shape (s, big);
        auto left = shape.cx, right = shape.cx, top = shape.cy, bottom = shape.cy;

        shape.forEachDot (analyser, [&] (juce::Rectangle<float> dot, int)
                          {
                              left = juce::jmin (left, dot.getX());
                              right = juce::jmax (right, dot.getRight());
                              top = juce::jmin (top, dot.getY());
                              bottom = juce::jmax (bottom, dot.getBottom());
                          });

        areas[liveScopeCloud] = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (1.0f);
        areas[liveScopeBar] = ScopeShape::correlationMark (s, analyser.correlation).expanded (1.0f);
    }

    if (! big)
    {
        areas[liveLevelBars] = getLevelBarsArea (layout.loudnessStrip);
    }
    else
    {
        // The lines move on only every fifth of a second.
        if (analyser.shortTermHistory != shownShortTermHistory || analyser.integratedHistory != shownIntegratedHistory)
            areas[liveHistory] = historyArea (layout.loudnessPanel).expanded (2.0f);
    }

    // Most readings keep their text for many frames.
    for (size_t i = 0; i < texts.size(); ++i)
        if (! texts[i].box.isEmpty() && ! texts[i].looksTheSame (shownTexts[i]))
            areas[liveFirstText + i] = texts[i].box.expanded (textSlack);

    areas[liveSpectrum] = getSpectrumCurveArea (layout.spectrum);

    if (const auto readout = getSpectrumReadoutBox (layout.spectrum); ! readout.isEmpty())
        areas[liveSpectrumReadout] = readout.expanded (textSlack);

    if (layout.showVU)
    {
        const VuScale vu (layout.vu, big);
        const auto needle = vu.needle ((analyser.vuL + analyser.vuR) / 2.0f);
        areas[liveNeedle] = juce::Rectangle<float> (needle.getStart(), needle.getEnd()).expanded (VuScale::needleThickness / 2.0f + 1.0f);
    }

    {
        const WaveformShape shape (layout.waveform);
        auto highest = 0.0f;

        for (int b = 0; b < shape.n; ++b)
            highest = juce::jmax (highest, shape.halfHeight (analyser.waveformPeak[(size_t) shape.columnIndex (analyser, b)]));

        if (highest > 0.0f)
            areas[liveWaveform] = juce::Rectangle<float> (shape.ix, shape.mid - highest, shape.iw, 2.0f * highest).expanded (1.0f);

        if (isBeforeExpiry (markerFlashExpiry))
            areas[liveMarkerFlash] = shape.flashBar().expanded (1.0f);
    }

    if (isStatusShowing())
        areas[liveStatus] = getStatusBox (layout).expanded (textSlack);

    return areas;
}

} // namespace nuv
