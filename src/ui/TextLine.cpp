#include "ui/TextLine.h"

#include "audio/Analyser.h"

#include <map>

juce::Font makeMonoFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), height,
                                          bold ? juce::Font::bold : juce::Font::plain));
}

void drawTextLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Font font, juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

float getTextWidth (const juce::Font& font, const juce::String& text)
{
    // Every frame asks for the same few widths (the theme's name, a status message), and shaping
    // a text costs more than drawing it; so the last few widths are kept. Message thread only.
    static std::map<juce::String, float> recent;
    const auto key = juce::String (font.getHeight()) + (font.isBold() ? "b|" : "|") + font.getTypefaceName() + "|" + text;

    if (const auto found = recent.find (key); found != recent.end())
        return found->second;

    if (recent.size() >= 32)
        recent.clear();

    const auto width = juce::GlyphArrangement::getStringWidth (font, text);
    recent.emplace (key, width);
    return width;
}

juce::String formatFixed (double value, int decimals)
{
    return juce::String (value, decimals);
}

juce::String formatLoudness (float lufs)
{
    return lufs > -70.0f ? formatFixed (lufs, 1) : juce::String ("--");
}

juce::String formatTruePeak (float dbtp)
{
    return dbtp > -90.0f ? formatFixed (dbtp, 1) : juce::String ("--");
}

juce::String formatSpectrumNote (float frequency)
{
    const auto hz = frequency < 100.0f ? formatFixed (frequency, 1) : juce::String (juce::roundToInt (frequency));
    return hz + juce::String::fromUTF8 (u8" Hz · ") + noteNameForFrequency (frequency);
}

juce::String formatSpectrumReadout (float frequency, float level)
{
    return formatFixed (level, 1) + juce::String::fromUTF8 (u8" dB · ") + formatSpectrumNote (frequency);
}

juce::String formatRecordedSize (juce::int64 frames)
{
    return juce::String (juce::roundToInt ((double) frames * 8.0 / (double) (1 << 20))) + " MB";
}
