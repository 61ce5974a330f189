#pragma once

#include <juce_graphics/juce_graphics.h>

/** The view's only typeface: the framework's default monospaced font, plain or bold. */
juce::Font makeMonoFont (float height, bool bold);

/** One line of text in the area, cut rather than ellipsised when it does not fit. */
void drawTextLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Font font, juce::Colour colour, juce::Justification justification);

/** As drawTextLine, to the very pixel, for a reading whose text changes with nearly every frame:
    the line is put together from the font's glyphs, each shaped once, where it can be. Shaping
    every new reading's line afresh costs the running meter about a per cent of a core.
*/
void drawReading (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Font font, juce::Colour colour, juce::Justification justification);

/** Off only to measure drawReading and getTextWidth against the framework's drawText and
    getStringWidth, which they then call. Message thread only.
*/
extern bool readingsFromSingleGlyphs;

/** The width of a text in a font, as the painting measures its boxes. */
float getTextWidth (const juce::Font& font, const juce::String& text);

/** A value in fixed notation with the given decimals ("-3.0"); the sign only when negative. */
juce::String formatFixed (double value, int decimals);

/** Momentary, short-term and integrated loudness: one decimal, or "--" at or below -70. */
juce::String formatLoudness (float lufs);

/** True peak: one decimal, or "--" at or below -90. */
juce::String formatTruePeak (float dbtp);

/** The dominant frequency's readout: "-12.3 dB · 440 Hz · A4 +0 cents"; below 100 Hz the
    frequency keeps one decimal.
*/
juce::String formatSpectrumReadout (float frequency, float level);

/** The readout without its level, for a spectrum too narrow for the whole: "440 Hz · A4 +0 cents". */
juce::String formatSpectrumNote (float frequency);

/** The size of a raw recording of this many frames (two channels of 32-bit float, without the
    file's header) in whole MiB, ties to the even neighbour: "2 MB".
*/
juce::String formatRecordedSize (juce::int64 frames);

/** True when drawReading and getTextWidth set this text from the font's glyphs shaped one by
    one, rather than shaping the whole line; the pixels are the same either way.
*/
bool isSetFromSingleGlyphs (const juce::Font& font, const juce::String& text);
