#include "ui/Impl.h"

#include "ui/TextLine.h"

#include <array>
#include <cmath>

namespace nuv
{

namespace
{
// The block starts at the top of the view, so its heights are view coordinates.
struct LevelScale
{
    // From 108 pixels up the readout box and the four lines keep their places; a lower strip
    // moves the box up and draws the lines closer, so that all four stay in view.
    explicit LevelScale (juce::Rectangle<float> b)
        : x0 (b.getX() + 8.0f),
          mh (b.getHeight() - 16.0f),
          boxTop (juce::jlimit (8.0f, 22.0f, b.getHeight() - 86.0f)),
          linesTop (boxTop + 22.0f + juce::jlimit (4.0f, 8.0f, b.getHeight() - 86.0f)),
          lineStep (juce::jmin (14.0f, std::floor ((b.getHeight() - 13.0f - linesTop) / 3.0f)))
    {
    }

    float yOf (float db) const { return 8.0f + mh * juce::jlimit (0.0f, 1.0f, -db / 60.0f); }
    float barX (int i) const   { return x0 + 22.0f + 14.0f * (float) i; }

    const float x0, mh, boxTop, linesTop, lineStep;
};

/** The three bars: peak left and right, then short-term, each with its hold mark. */
struct LevelBar
{
    float level, hold;
};

std::array<LevelBar, 3> getLevelBars (const Analyser& a)
{
    return { { { a.peakL, a.peakHoldL }, { a.peakR, a.peakHoldR }, { a.shortTerm, a.shortTerm } } };
}

bool isHoldShown (const LevelBar& bar)
{
    return bar.hold > -59.0f;
}
} // namespace

void Impl::paintLevelStripDecor (juce::Graphics& g, const Theme& t, juce::Rectangle<float> b) const
{
    const LevelScale scale (b);

    const struct
    {
        const char* text;
        float db;
    } labels[] = { { "0", 0.0f }, { "6", -6.0f }, { "12", -12.0f }, { "24", -24.0f }, { "36", -36.0f }, { "50", -50.0f } };

    // In a low strip the scale is short: a label closer than 8 pixels to the one above it would
    // run into it and is left out ("6" below 96 pixels).
    auto lastY = -100.0f;

    for (const auto& label : labels)
    {
        const auto y = scale.yOf (label.db);

        if (y - lastY < 8.0f)
            continue;

        drawTextLine (g, label.text, { scale.x0, y - 6.0f, 18.0f, 12.0f }, makeMonoFont (9.0f, false), t.c2,
                      juce::Justification::centredLeft);
        lastY = y;
    }

    g.setColour (t.c1);

    for (int i = 0; i < 3; ++i)
        g.fillRect (juce::Rectangle<float> (scale.barX (i), 8.0f, 10.0f, scale.mh));

    g.setColour (t.c3);
    g.fillRect (juce::Rectangle<float> (b.getX() + 76.0f, scale.boxTop, 92.0f, 22.0f));
}

void Impl::paintLevelStrip (juce::Graphics& g, const Theme& t, juce::Rectangle<float> b) const
{
    const LevelScale scale (b);
    const auto bars = getLevelBars (analyser);

    // The tracks and the readout box are the decor's; the readings are drawn over them.
    for (int i = 0; i < 3; ++i)
    {
        const auto bx = scale.barX (i);
        const auto& bar = bars[(size_t) i];

        const auto y = scale.yOf (bar.level);
        g.setColour (i < 2 ? t.c3 : t.c4);
        g.fillRect (juce::Rectangle<float> (bx, y, 10.0f, 8.0f + scale.mh - y));

        if (isHoldShown (bar))
        {
            g.setColour (t.c5);
            g.fillRect (juce::Rectangle<float> (bx, scale.yOf (bar.hold), 10.0f, 2.0f));
        }
    }
}

juce::Rectangle<float> Impl::getLevelBarsArea (juce::Rectangle<float> b) const
{
    const LevelScale scale (b);
    auto top = scale.yOf (-60.0f), bottom = top;

    // Below the lowest top every bar is filled in this frame and the one before alike.
    for (const auto& bar : getLevelBars (analyser))
    {
        const auto y = scale.yOf (bar.level);
        top = juce::jmin (top, y);
        bottom = juce::jmax (bottom, y);

        if (isHoldShown (bar))
        {
            const auto holdY = scale.yOf (bar.hold);
            top = juce::jmin (top, holdY);
            bottom = juce::jmax (bottom, holdY + 2.0f);
        }
    }

    const auto left = scale.barX (0);
    return juce::Rectangle<float>::leftTopRightBottom (left, top, scale.barX (2) + 10.0f, bottom).expanded (1.0f);
}

void Impl::setLevelStripTexts (LiveTexts& texts, const Theme& t, juce::Rectangle<float> b) const
{
    const LevelScale scale (b);

    texts[textShortTerm] = { formatLoudness (analyser.shortTerm) + " LUFS", t.c0, { b.getX() + 81.0f, scale.boxTop, 82.0f, 22.0f }, 12.0f, true };

    const auto line = [&] (LiveTextItem item, int index, const juce::String& text, juce::Colour colour)
    {
        texts[item] = { text, colour, { b.getX() + 78.0f, scale.linesTop + scale.lineStep * (float) index, 100.0f, 13.0f }, 9.5f, false };
    };

    line (textIntegrated, 0, "INT " + formatLoudness (analyser.integrated), t.c2);
    line (textTruePeak, 1, "TP  " + formatTruePeak (analyser.truePeakMax), analyser.truePeakMax > -1.0f ? t.c5 : t.c2);
    line (textLoudnessRange, 2, "LRA " + formatFixed (analyser.loudnessRange, 1), t.c2);
    line (textMomentary, 3, "M   " + formatLoudness (analyser.momentary), t.c2);
}

} // namespace nuv
