/*
 * Checks the text helpers behind the meter readouts: number formatting with their floors, the
 * spectrum readout, recorded size, the monospaced font, width measurement and drawing by
 * drawReading. Most cases are tables run through one loop, with expected strings written out. The
 * drawing test renders each text twice, once through the framework's own drawText and once through
 * drawReading, and demands identical pixels. The kerning test compares getTextWidth against the
 * framework's shaped width.
 */
#include "ui/TextLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST (TextLine, ReadoutsWithOneDecimalAndTheirFloors)
{
    // Each row pairs an already formatted result with the text it must equal.
    const struct
    {
        juce::String got;
        const char* want;
    } cases[] = {
        { formatLoudness (-70.0f), "--" },
        { formatLoudness (-69.96f), "-70.0" },
        { formatLoudness (-100.0f), "--" },
        { formatLoudness (-23.04f), "-23.0" },
        { formatLoudness (-3.0f), "-3.0" },
        { formatLoudness (1.26f), "1.3" },
        { formatTruePeak (-90.0f), "--" },
        { formatTruePeak (-89.9f), "-89.9" },
        { formatTruePeak (0.0f), "0.0" },
        { formatFixed (0.0, 1), "0.0" },
        { formatFixed (12.0, 1), "12.0" },
        { formatFixed (-0.5, 2), "-0.50" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.got, juce::String (c.want));
}

// Below 100 Hz one decimal is kept even when rounding reaches 100 (99.96 gives "100.0"); from 100
// Hz on the number is whole.
TEST (TextLine, SpectrumReadoutFrequencyForms)
{
    const struct
    {
        float frequency, level;
        const char* number;
    } cases[] = {
        { 99.94f, -3.0f, "99.9" }, { 99.96f, -3.0f, "100.0" }, { 100.0f, -3.0f, "100" },
        { 440.5f, -3.0f, "440" }, { 441.5f, -3.0f, "442" }, { 30.0f, -3.0f, "30.0" },
    };

    for (const auto& c : cases)
    {
        const auto text = formatSpectrumReadout (c.frequency, c.level);
        // Only the level and frequency parts are checked here; the note part differs per case and
        // is left out by startsWith.
        EXPECT_TRUE (text.startsWith (juce::String::fromUTF8 (u8"-3.0 dB · ") + c.number + juce::String::fromUTF8 (u8" Hz · ")))
            << text;
    }

    // A4 at exactly 440 Hz shows "+0 cents", and the level -12.34 is cut to one decimal.
    EXPECT_EQ (formatSpectrumReadout (440.0f, -12.34f), juce::String::fromUTF8 (u8"-12.3 dB · 440 Hz · A4 +0 cents"));
}

TEST (TextLine, MonoFontAndCutText)
{
    const auto font = makeMonoFont (11.0f, true);
    EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
    EXPECT_TRUE (font.isBold());
    // Bold follows the flag, whatever the height.
    EXPECT_FALSE (makeMonoFont (9.5f, false).isBold());

    // Monospaced: every character has the same advance.
    EXPECT_NEAR (getTextWidth (font, "iiii"), getTextWidth (font, "MMMM"), 0.01f);
    // Guards against a width that stays flat as text grows, which the equality above would not
    // catch.
    EXPECT_GT (getTextWidth (font, "MMMM"), getTextWidth (font, "MM") * 1.5f);
}

TEST (TextLine, RecordedSizeInWholeMebibytes)
{
    const struct
    {
        juce::int64 frames;
        const char* text;
    } cases[] = {
        { 0, "0 MB" }, { 65536, "0 MB" }, { 131072, "1 MB" }, { 196608, "2 MB" }, { 327680, "2 MB" },
        { 48000LL * 3600, "1318 MB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatRecordedSize (c.frames), juce::String (c.text)) << c.frames;
}

// The view's texts are set from glyphs shaped one by one; they must come out exactly as the
// framework's shaped drawText and width draw and measure them, at 1x and scaled.
TEST (TextLine, LinesSetFromSingleGlyphsMatchTheShapedLines)
{
    const auto u = [] (const char* text) { return juce::String::fromUTF8 (text); };

    const std::vector<juce::String> plain {
        "-23.0", "1.3", "0.0", "--", "-70.0", "+0.87", "-0.12", "-14", "-23.0 LUFS", "-- LUFS", "INT -23.0",
        "TP  --", "LRA 12.4", "M   -8.1", "4.5 LU", u (u8"-14.1 dB · 440 Hz · A4 +0 cents"),
        u (u8"-3.0 dB · 99.9 Hz · G2 -12 cents"), u (u8"440 Hz · C#5 -49 cents"), "00:00", "12:34", "0 MB",
        "1318 MB", "listo", "abrir", "sin audio", "entrada", "audio PC", u (u8"volumen…"), "REC", "GRABANDO",
        u (u8"EN VIVO · no se graba"), "GRAFITO", "NEBULOSA", u (u8"NEÓN"), "ATARDECER", u (u8"ESTÉREO"),
        "ESPECTRO", "LOUDNESS  (clic = reiniciar)", "LUFS corto", "100Hz", "1kHz", "VU", " -1 ",
    };

    // Set by the shaper whatever the font: a sign from another font or joined with a mark.
    const std::vector<juce::String> shaped { u (u8"✓ listo"), u (u8"NE\u0301ON"), "a\tb" };

    // Sizes span the small labels up to the large 44-point readout.
    const juce::Font fonts[] = { makeMonoFont (9.0f, false), makeMonoFont (9.5f, false), makeMonoFont (10.0f, true),
                                 makeMonoFont (11.0f, true), makeMonoFont (12.0f, true), makeMonoFont (16.0f, true),
                                 makeMonoFont (44.0f, true) };

    const juce::Justification justifications[] = { juce::Justification::centredLeft, juce::Justification::centred,
                                                   juce::Justification::centredRight };

    // Both paths get the same fresh image, background, colour, area and justification, so any
    // pixel difference comes from how the text is set.
    const auto draw = [] (bool shapedPath, const juce::String& text, const juce::Font& font,
                          juce::Rectangle<float> area, juce::Justification j, float scale)
    {
        // Twice the 180×70 base so the scaled box fits: at 1.5 the wide box ends at 177.3 × 1.5 ≈
        // 266 px across and at most (4.6 + 44 + 8) × 1.5 ≈ 85 px down.
        juce::Image image (juce::Image::RGB, 180 * 2, 70 * 2, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff20242c));
        g.addTransform (juce::AffineTransform::scale (scale));

        if (shapedPath)
        {
            g.setFont (font);
            g.setColour (juce::Colour (0xffc9d3ea));
            g.drawText (text, area, j, false);
        }
        else
        {
            drawReading (g, text, area, font, juce::Colour (0xffc9d3ea), j);
        }

        return image;
    };

    int compared = 0;

    for (const auto& font : fonts)
    {
        // Every plain text must be classed as settable glyph by glyph at every size, and every
        // shaped one must not.
        for (const auto& text : plain)
            EXPECT_TRUE (isSetFromSingleGlyphs (font, text)) << text << " at " << font.getHeight();

        for (const auto& text : shaped)
            EXPECT_FALSE (isSetFromSingleGlyphs (font, text)) << text;

        // Both lists are drawn and compared, so drawReading must match drawText however a text is
        // classed.
        for (const auto* list : { &plain, &shaped })
        {
            for (const auto& text : *list)
            {
                // Exact float equality, not a tolerance: any rounding difference in width would
                // move a justified line by a fraction of a pixel.
                EXPECT_EQ (getTextWidth (font, text), juce::GlyphArrangement::getStringWidth (font, text)) << text;

                // Boxes wide enough, and one too narrow, which cuts the line.
                for (const auto area : { juce::Rectangle<float> (7.3f, 4.6f, 170.0f, font.getHeight() + 8.0f),
                                         juce::Rectangle<float> (2.0f, 3.0f, 26.0f, 13.0f) })
                {
                    for (const auto j : justifications)
                    {
                        for (const auto scale : { 1.0f, 1.5f })
                        {
                            const auto want = draw (true, text, font, area, j, scale);
                            const auto got = draw (false, text, font, area, j, scale);
                            const juce::Image::BitmapData a (want, juce::Image::BitmapData::readOnly);
                            const juce::Image::BitmapData b (got, juce::Image::BitmapData::readOnly);
                            int differing = 0;

                            // Counts differing rows rather than bytes; a single changed pixel
                            // makes its row count.
                            for (int y = 0; y < want.getHeight(); ++y)
                                differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.lineStride) != 0 ? 1 : 0;

                            EXPECT_EQ (differing, 0) << "rows differ: " << text << " at " << font.getHeight() << " in " << area.toString()
                                                     << " justified " << j.getFlags() << " scaled " << scale;
                            ++compared;
                        }
                    }
                }
            }
        }
    }

    // 7 fonts × 46 texts × 2 boxes × 3 justifications × 2 scales is 3864 comparisons, so this
    // fails if the loops are ever emptied.
    EXPECT_GT (compared, 1000);
}

// A font that kerns sets some pairs of plain letters closer than alone: such a pair must be
// measured as the shaper sets it, the first time and every time after.
TEST (TextLine, KernedPairsAreMeasuredAsTheShaperSetsThem)
{
    // The platform's default sans-serif, not the mono font, because a monospaced font would kern
    // none of these pairs.
    const juce::Font font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain));
    int kerned = 0;

    for (const juce::String text : { "AV", "To", "LT", "Yo", "AVATAR", "WAVY", "AW", "listo" })
    {
        const auto shaped = juce::GlyphArrangement::getStringWidth (font, text);
        // The width of the first letter alone plus the width of the rest, which differs from the
        // shaped width only when that first pair is kerned.
        const auto alone = juce::GlyphArrangement::getStringWidth (font, text.substring (0, 1))
                         + juce::GlyphArrangement::getStringWidth (font, text.substring (1));

        kerned += std::abs (shaped - alone) > 0.01f ? 1 : 0;

        // The second call repeats the measurement after the first has run, so both must give the
        // shaped width.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ (getTextWidth (font, text), shaped) << text << ", pass " << pass;
    }

    // The font on this machine must kern at least one of them, or the case shows nothing.
    EXPECT_GT (kerned, 0);
}
