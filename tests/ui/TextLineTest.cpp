#include "ui/TextLine.h"

#include <gtest/gtest.h>

TEST (TextLine, ReadoutsWithOneDecimalAndTheirFloors)
{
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
        EXPECT_TRUE (text.startsWith (juce::String::fromUTF8 (u8"-3.0 dB · ") + c.number + juce::String::fromUTF8 (u8" Hz · ")))
            << text;
    }

    EXPECT_EQ (formatSpectrumReadout (440.0f, -12.34f), juce::String::fromUTF8 (u8"-12.3 dB · 440 Hz · A4 +0 cents"));
}

TEST (TextLine, MonoFontAndCutText)
{
    const auto font = makeMonoFont (11.0f, true);
    EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_FALSE (makeMonoFont (9.5f, false).isBold());

    // Monospaced: every character has the same advance.
    EXPECT_NEAR (getTextWidth (font, "iiii"), getTextWidth (font, "MMMM"), 0.01f);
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
