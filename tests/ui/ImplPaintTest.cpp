#include "ui/Impl.h"
#include "ui/ThemePreview.h"
#include "support/TempHome.h"

namespace
{
    juce::Image paintView (nuv::Impl& view)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    // Anti-aliased edges aside, a pixel inside a filled shape has the shape's colour.
    void expectNear (juce::Colour got, juce::Colour want, int tolerance, const char* what)
    {
        EXPECT_NEAR (got.getRed(), want.getRed(), tolerance) << what;
        EXPECT_NEAR (got.getGreen(), want.getGreen(), tolerance) << what;
        EXPECT_NEAR (got.getBlue(), want.getBlue(), tolerance) << what;
    }

    const Theme& theme (int index)
    {
        return getThemes()[(size_t) index];
    }
}

class ImplPaintTest : public TempHomeTest
{
protected:
    ImplPaintTest()
    {
        view.stopTimer();
    }

    nuv::Impl view;
};

TEST_F (ImplPaintTest, StripPanelsMetersAndStatus)
{
    view.setSize (1600, 130);
    const auto& t = theme (1);

    auto& a = view.analyser;
    a.peakL = 0.0f;             // a full bar
    a.peakR = -100.0f;          // an empty track
    a.peakHoldR = -59.0f;       // too low for a hold mark
    a.correlation = 0.0f;
    std::fill (a.waveformPeak.begin(), a.waveformPeak.end(), 1.0f);
    std::fill (a.waveformTone.begin(), a.waveformTone.end(), 0.0f);
    a.waveformPeak[(size_t) ((a.waveformColumn + 1199) % 1200)] = 0.001f;   // the newest column: a gap

    auto image = paintView (view);

    EXPECT_EQ (image.getPixelAt (80, 3), t.c0);
    EXPECT_EQ (image.getPixelAt (86, 65), t.c1) << "divider after the REC panel";
    EXPECT_EQ (image.getPixelAt (86, 5), t.c0) << "dividers stop short of the ends";
    EXPECT_EQ (image.getPixelAt (217, 65), t.c1) << "divider after the scope";
    EXPECT_EQ (image.getPixelAt (252, 60), t.c3) << "left bar full";
    EXPECT_EQ (image.getPixelAt (252, 9), t.c3);
    EXPECT_EQ (image.getPixelAt (266, 60), t.c1) << "right bar an empty track";
    EXPECT_EQ (image.getPixelAt (266, 121), t.c1) << "no hold mark at -59";
    EXPECT_EQ (image.getPixelAt (295, 23), t.c3) << "short-term readout box";
    EXPECT_EQ (image.getPixelAt (151, 122), t.c3) << "correlation marker at 0";
    EXPECT_EQ (image.getPixelAt (1300, 65), t.c7) << "waveform at brightness 0";
    EXPECT_EQ (image.getPixelAt (1593, 65), t.c0) << "a column below the floor is a gap";
    EXPECT_EQ (image.getPixelAt (800, 0), t.c0) << "no recording bar";

    a.peakHoldR = -30.0f;
    a.correlation = -0.5f;
    std::fill (a.waveformTone.begin(), a.waveformTone.end(), 1.0f);
    view.showStatus ("No se pudo crear el WAV", true, 4000);
    image = paintView (view);

    // y(-30) = 8 + 114 / 2 = 65: a 2-pixel hold mark.
    EXPECT_EQ (image.getPixelAt (266, 65), t.c5) << "hold mark";
    EXPECT_EQ (image.getPixelAt (266, 66), t.c5);
    EXPECT_EQ (image.getPixelAt (266, 68), t.c1);
    EXPECT_EQ (image.getPixelAt (126, 122), t.c5) << "correlation marker below 0";
    EXPECT_EQ (image.getPixelAt (1300, 65), t.c8) << "waveform at brightness 1";
    EXPECT_EQ (image.getPixelAt (405, 112), t.c5) << "error status outline";

    view.showStatus ("Loudness reiniciado", false, 1500);
    image = paintView (view);
    EXPECT_EQ (image.getPixelAt (405, 112), t.c3) << "status outline";

    view.showStatus ({}, false, 4000);
    image = paintView (view);
    EXPECT_NE (image.getPixelAt (405, 112), t.c3) << "an empty message draws no box";

    // The marker flash: a bar at the waveform's right edge.
    view.markerFlashExpiry = juce::Time::getMillisecondCounter() + 2000;
    image = paintView (view);
    EXPECT_EQ (image.getPixelAt (1593, 65), t.c5);
}

TEST_F (ImplPaintTest, BigLookPanelsAndTheNeedleColour)
{
    view.setSize (900, 560);
    view.setTheme (5);
    const auto& ice = theme (5);

    auto image = paintView (view);

    EXPECT_EQ (image.getPixelAt (99, 150), ice.c1) << "history frame";
    EXPECT_EQ (image.getPixelAt (450, 224), ice.c1) << "divider above the spectrum";
    EXPECT_EQ (image.getPixelAt (450, 404), ice.c1) << "divider above the waveform";
    EXPECT_EQ (image.getPixelAt (5, 224), ice.c0) << "horizontal dividers stop 10 pixels short";
    EXPECT_EQ (image.getPixelAt (357, 100), ice.c1) << "divider after the loudness panel";

    // With the VU at -30 the needle lies on the scale's left end, from the centre up-left.
    const juce::Point<float> centre (741.5f, 212.0f);
    const auto onNeedle = centre + juce::Point<float> (-1.0f, -1.0f) * (70.0f / std::sqrt (2.0f));
    expectNear (image.getPixelAt ((int) onNeedle.x, (int) onNeedle.y), juce::Colour (0xffe5484d), 40, "light needle");

    view.setTheme (6);
    image = paintView (view);
    expectNear (image.getPixelAt ((int) onNeedle.x, (int) onNeedle.y), juce::Colour (0xffffb030), 40, "dark needle");

    // A history that dips below -70 is drawn in pieces; its rising part lies near its values.
    view.setTheme (1);
    const auto& nebula = theme (1);
    {
        const juce::ScopedLock sl (view.analyser.lock);
        view.analyser.shortTermHistory.assign (900, -6.0f);
    }
    image = paintView (view);
    // H = (99, 104, 246, 108): -6 LUFS is its top edge.
    expectNear (image.getPixelAt (200, 104), nebula.c3, 60, "history at -6 on the top edge");

    // Programme, then silence below -70, then programme again: two pieces, no bridge across.
    {
        const juce::ScopedLock sl (view.analyser.lock);
        auto& history = view.analyser.shortTermHistory;
        history.assign (300, -20.0f);
        history.insert (history.end(), 300, -80.0f);
        history.insert (history.end(), 300, -20.0f);
    }
    image = paintView (view);
    // y(-20) = 104 + 108 x 14 / 30 = 154.4; the gap spans x 181 to 263.
    expectNear (image.getPixelAt (140, 154), nebula.c3, 80, "first piece");
    expectNear (image.getPixelAt (300, 154), nebula.c3, 80, "second piece");
    EXPECT_EQ (image.getPixelAt (222, 154), nebula.c0) << "no line through the gap";
    EXPECT_EQ (image.getPixelAt (222, 211), nebula.c1) << "nor along the bottom edge";
}

TEST_F (ImplPaintTest, CrossFadeBlendsTheFrameButNamesTheTarget)
{
    view.setSize (600, 90);
    view.setTheme (1);
    view.switchTheme (5);
    view.themeFade = 0.5f;

    const auto blended = theme (1).c0.interpolatedWith (theme (5).c0, 0.5f);
    const auto image = paintView (view);
    EXPECT_EQ (image.getPixelAt (80, 3), blended);

    // Nothing of the scope in a strip this narrow: the meter block follows the REC panel.
    EXPECT_EQ (image.getPixelAt (120, 45), theme (1).c1.interpolatedWith (theme (5).c1, 0.5f));
    EXPECT_EQ (getThemeName (getThemes()[(size_t) view.currentTheme]), "HIELO");
}

TEST_F (ImplPaintTest, RecPanelFollowsTheRecordingState)
{
    view.setSize (1600, 130);
    view.setTheme (5);
    const auto& ice = getThemes()[5];

    // Idle: an outline, the mark in the alert colour, the outline brighter under the mouse.
    auto image = paintView (view);
    EXPECT_EQ (image.getPixelAt (27, 38), ice.c5) << "idle mark";
    EXPECT_EQ (image.getPixelAt (40, 30), ice.c0) << "idle body empty";
    expectNear (image.getPixelAt (12, 40), ice.c2, 60, "idle outline");
    view.recHover = true;
    image = paintView (view);
    expectNear (image.getPixelAt (12, 40), ice.c3, 60, "hover outline");

    // Recording: a filled body with a glow, the mark white in a light theme.
    view.recorder.recording = true;
    image = paintView (view);
    EXPECT_EQ (image.getPixelAt (40, 30), ice.c5) << "recording body";
    EXPECT_EQ (image.getPixelAt (27, 38), juce::Colours::white) << "light theme mark";
    EXPECT_EQ (image.getPixelAt (800, 1), ice.c5) << "recording bar";
    EXPECT_EQ (image.getPixelAt (800, 2), ice.c0);

    view.setTheme (1);
    image = paintView (view);
    EXPECT_EQ (image.getPixelAt (27, 38), getThemes()[1].c0) << "dark theme mark";
    view.recorder.recording = false;

    // Finishing: the progress bar replaces the rows; the button keeps its idle look.
    view.finishing = true;
    view.finishProgress = 0.5f;
    image = paintView (view);
    const auto& nebula = getThemes()[1];
    EXPECT_EQ (image.getPixelAt (20, 66), nebula.c3) << "progress fill";
    EXPECT_EQ (image.getPixelAt (60, 66), nebula.c1) << "progress track";
    EXPECT_EQ (image.getPixelAt (40, 30), nebula.c0);
    view.finishing = false;
}

TEST_F (ImplPaintTest, SpectrumFillDotAndTitle)
{
    view.setSize (1600, 130);
    view.setTheme (1);
    const auto& nebula = getThemes()[1];

    // Q = (397, 0, 470, 130): inner area x 403, width 458, y 6, height 116.
    const auto xOf = [] (float f) { return 403.0f + 458.0f * std::log (f / 20.0f) / std::log (1000.0f); };

    // Silence: curve and peak line lie on the inner bottom, nothing is filled above them.
    auto image = paintView (view);
    EXPECT_EQ (image.getPixelAt (600, 100), nebula.c0);
    EXPECT_EQ (image.getPixelAt (600, 60), nebula.c0);

    auto& a = view.analyser;
    {
        const juce::ScopedLock sl (a.lock);
        std::fill (a.spectrum.begin(), a.spectrum.end(), -10.0f);
        a.dominantFreq = 200.0f;
        a.dominantLevel = -10.0f;
    }

    // At 200 Hz the tilt is about -7 dB: the dot sits near -17 dB, y = 6 + 116 x 16.97 / 60,
    // under the readout box's lower edge (y 36).
    image = paintView (view);
    const auto xd = xOf (200.0f);
    const auto yd = 6.0f + 116.0f * (10.0f + 3.0f * std::log2 (1000.0f / 200.0f)) / 60.0f;
    expectNear (image.getPixelAt ((int) xd, (int) yd), nebula.c5, 30, "dominant dot");

    // Under a plain theme the fill fades from the top; under a gradient theme it runs left to
    // right through the gradient colours at 0.85.
    const auto plainFill = image.getPixelAt (430, 118);
    EXPECT_NE (plainFill, nebula.c0);
    EXPECT_LT (std::abs (plainFill.getBrightness() - nebula.c0.getBrightness()), 0.2f);

    view.setTheme (2);
    const auto& coral = getThemes()[2];
    image = paintView (view);
    expectNear (image.getPixelAt (406, 118), coral.c0.interpolatedWith (coral.g0, 0.85f), 12, "gradient fill, left");
    expectNear (image.getPixelAt (858, 118), coral.c0.interpolatedWith (coral.g2, 0.85f), 12, "gradient fill, right");

    // At 25 Hz, or at -70 dB, neither dot nor box.
    view.setTheme (1);
    {
        const juce::ScopedLock sl (a.lock);
        a.dominantLevel = -70.0f;
    }
    image = paintView (view);
    const auto there = image.getPixelAt ((int) xd, (int) yd);
    EXPECT_GT (std::abs (there.getFloatGreen() - nebula.c5.getFloatGreen())
                   + std::abs (there.getFloatBlue() - nebula.c5.getFloatBlue()), 0.3f) << "no dot at -70 dB";

    {
        const juce::ScopedLock sl (a.lock);
        a.dominantLevel = -10.0f;
        a.dominantFreq = 25.0f;
    }
    image = paintView (view);
    EXPECT_EQ (image.getPixelAt ((int) xOf (25.0f) + 12, 20), nebula.c0) << "no readout box";

    // The big look titles the panel; the strip does not.
    view.setSize (900, 560);
    image = paintView (view);
    int lit = 0;
    for (int y = 386; y < 400; ++y)
        for (int x = 12; x < 80; ++x)
            lit += image.getPixelAt (x, y) != nebula.c0 ? 1 : 0;
    EXPECT_GT (lit, 20) << "ESPECTRO";
}

TEST (ThemePreview, SwatchOutlineAndWave)
{
    const auto paintSwatch = [] (int index, bool current)
    {
        nuv::ThemePreview preview (index, current);
        int w = 0, h = 0;
        preview.getIdealSize (w, h);
        EXPECT_EQ (w, 300);
        EXPECT_EQ (h, 46);
        preview.setSize (w, h);

        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        preview.paint (g);
        return image;
    };

    const auto& coral = getThemes()[2];
    const auto& mint = getThemes()[3];

    // Swatch (6, 4, 288, 38), base line at y 36, wave from x 102 to 286.
    auto image = paintSwatch (3, false);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << "outside the swatch";
    EXPECT_EQ (image.getPixelAt (60, 10), mint.c0);
    expectNear (image.getPixelAt (150, 4), mint.c1, 50, "plain outline");
    expectNear (image.getPixelAt (200, 34), mint.c0.interpolatedWith (mint.c6, 140.0f / 255.0f), 12, "plain wave fill");

    image = paintSwatch (2, true);
    EXPECT_EQ (image.getPixelAt (150, 4), coral.c3) << "current outline, 2 pixels";
    expectNear (image.getPixelAt (110, 34), coral.g0, 40, "gradient wave fill, left");
}
