/*
 * Draws one entry of the theme menu: a rounded panel in the theme's background, an outline, a
 * fixed wave shape and the theme's name. The wave is filled with the theme's gradient or its
 * translucent fill colour.
 */
#include "ui/ThemePreview.h"

#include "ui/TextLine.h"
#include "ui/Theme.h"

#include <cmath>

namespace nuv
{

ThemePreview::ThemePreview (int index, bool current)
    : juce::PopupMenu::CustomComponent (true),
      themeIndex (index),
      isCurrent (current)
{
}

void ThemePreview::mouseUp (const juce::MouseEvent&)
{
    triggerMenuItem();
}

void ThemePreview::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 300;
    idealHeight = 46;
}

void ThemePreview::paint (juce::Graphics& g)
{
    // Clamping the index means an out-of-range index paints the nearest theme instead of reading
    // past the table.
    const auto& t = getThemes()[(size_t) juce::jlimit (0, numThemes - 1, themeIndex)];

    // The swatch is inset 6 px on the left and right and 4 px at the top and bottom. jmax stops
    // the sizes from going negative when the component is very small.
    const auto w = juce::jmax (0.0f, (float) getWidth() - 12.0f);
    const auto h = juce::jmax (0.0f, (float) getHeight() - 8.0f);
    const juce::Rectangle<float> swatch (6.0f, 4.0f, w, h);

    g.setColour (t.c0);
    g.fillRoundedRectangle (swatch, 6.0f);

    g.setColour (isItemHighlighted() || isCurrent ? t.c3 : t.c1);
    g.drawRoundedRectangle (swatch, 6.0f, isCurrent ? 2.0f : 1.0f);

    // At the ideal 300 by 46 size, w = 288 and h = 38. That gives a baseline at y = 36, an
    // amplitude of 24, and a wave running from x = 102 to x = 286.
    const auto y0 = h - 2.0f;
    const auto amplitude = h - 14.0f;
    const auto span = w - 104.0f;

    juce::Path wave;
    wave.startNewSubPath (102.0f, y0);

    for (int i = 0; i <= 60; ++i)
    {
        const auto fi = (float) i;
        const auto bump = i == 8 ? 0.3f : 0.0f;
        // The shape is a sine that fades out, sloping slightly downward, with a single bump at i =
        // 8. At i = 0, shape = 0.55, so the first point sits at y = 36 − 24 × 0.55 = 22.8.
        const auto shape = 0.55f + 0.25f * std::sin (fi / 2.0f) * std::exp (-fi / 50.0f) - fi / 120.0f + bump;
        wave.lineTo (102.0f + fi * span / 60.0f, y0 - amplitude * shape);
    }

    wave.lineTo (w - 2.0f, y0);
    wave.closeSubPath();

    if (t.gradient)
    {
        juce::ColourGradient fill (t.g0, 102.0f, 0.0f, t.g2, w - 2.0f, 0.0f, false);
        fill.addColour (0.5, t.g1);
        g.setGradientFill (fill);
    }
    else
    {
        // An alpha of 140 out of 255 lets the background show through the fill.
        g.setColour (t.c6.withAlpha ((juce::uint8) 140));
    }

    g.fillPath (wave);

    g.setColour (t.c3);
    g.strokePath (wave, juce::PathStrokeType (1.2f));

    // The name gets a 90 px column that ends before the wave starts at x = 102.
    drawTextLine (g, getThemeName (t), { 16.0f, 4.0f, 90.0f, h }, makeMonoFont (12.0f, true), t.c3,
                  juce::Justification::centredLeft);
}

} // namespace nuv
