#include "ui/Impl.h"
#include "ui/ThemePreview.h"
#include "support/QuietView.h"
#include "support/TempHome.h"

#include <array>
#include <functional>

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
    EXPECT_EQ (image.getPixelAt (495, 100), ice.c1) << "divider after the loudness panel";

    // With the VU at -30 the needle lies on the scale's left end, from the centre up-left.
    const juce::Point<float> centre (799.0f, 212.0f);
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
    // H = (99, 104, 384, 108): -6 LUFS is its top edge.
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
    // y(-20) = 104 + 108 x 14 / 30 = 154.4; the gap spans x 227 to 355.
    expectNear (image.getPixelAt (140, 154), nebula.c3, 80, "first piece");
    expectNear (image.getPixelAt (400, 154), nebula.c3, 80, "second piece");
    EXPECT_EQ (image.getPixelAt (290, 154), nebula.c0) << "no line through the gap";
    EXPECT_EQ (image.getPixelAt (290, 211), nebula.c1) << "nor along the bottom edge";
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

//==============================================================================
// Pixel probes: which colour role inks a small area, for a table of states, in a dark and a light
// theme whose roles are all distinct. A probe reads the pixel that stands out most from what lies
// under it and names the role whose colour explains it best, blended or not, so anti-aliased
// lines and text count as well as filled shapes.
namespace
{
    enum class Role { c0, c1, c2, c3, c4, c5, c7, c8, white, needle };

    const char* getRoleName (Role role)
    {
        static const char* const names[] = { "c0", "c1", "c2", "c3", "c4", "c5", "c7", "c8", "white", "needle" };
        return names[(int) role];
    }

    juce::Colour getRoleColour (const Theme& t, Role role)
    {
        switch (role)
        {
            case Role::c0:      return t.c0;
            case Role::c1:      return t.c1;
            case Role::c2:      return t.c2;
            case Role::c3:      return t.c3;
            case Role::c4:      return t.c4;
            case Role::c5:      return t.c5;
            case Role::c7:      return t.c7;
            case Role::c8:      return t.c8;
            case Role::white:   return juce::Colours::white;
            case Role::needle:  return juce::Colour (t.light ? 0xffe5484du : 0xffffb030u);
        }

        return {};
    }

    /** The role that inks the area over the given ground; the ground's own role when nothing does. */
    Role findInk (const juce::Image& image, juce::Rectangle<int> area, const Theme& t, Role ground)
    {
        const auto under = getRoleColour (t, ground);
        const auto rgb = [] (juce::Colour c) { return std::array<float, 3> { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() }; };
        const auto u = rgb (under);

        std::array<float, 3> strongest {};
        float strongestDistance = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = rgb (image.getPixelAt (x, y));
                const auto d = std::hypot (p[0] - u[0], p[1] - u[1], p[2] - u[2]);

                if (d > strongestDistance)
                {
                    strongestDistance = d;
                    strongest = p;
                }
            }
        }

        if (strongestDistance < 20.0f)
            return ground;

        auto best = ground;
        auto bestResidual = std::numeric_limits<float>::max();

        for (auto role : { Role::c0, Role::c1, Role::c2, Role::c3, Role::c4, Role::c5, Role::c7, Role::c8, Role::white, Role::needle })
        {
            const auto c = rgb (getRoleColour (t, role));
            const std::array<float, 3> d { c[0] - u[0], c[1] - u[1], c[2] - u[2] };
            const auto length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];

            if (length2 < 1.0f)
                continue;

            // How much of this colour over the ground comes closest to the pixel.
            const auto alpha = juce::jlimit (0.0f, 1.0f, ((strongest[0] - u[0]) * d[0] + (strongest[1] - u[1]) * d[1]
                                                          + (strongest[2] - u[2]) * d[2]) / length2);
            const auto residual = std::hypot (strongest[0] - u[0] - alpha * d[0], strongest[1] - u[1] - alpha * d[1],
                                              strongest[2] - u[2] - alpha * d[2]);

            if (residual < bestResidual)
            {
                bestResidual = residual;
                best = role;
            }
        }

        return best;
    }

    struct Probe
    {
        const char* what;
        std::function<void (nuv::Impl&)> setUp;
        juce::Rectangle<int> area;
        Role ink;
        Role ground = Role::c0;
    };

    /** Silence, no recording, no message: the state every probe starts from. */
    void resetView (nuv::Impl& view)
    {
        auto& a = view.analyser;
        a.prepare (48000.0);
        std::fill (a.spectrum.begin(), a.spectrum.end(), -100.0f);
        std::fill (a.spectrumPeak.begin(), a.spectrumPeak.end(), -100.0f);
        std::fill (a.scopeL.begin(), a.scopeL.end(), 0.0f);
        std::fill (a.scopeR.begin(), a.scopeR.end(), 0.0f);
        std::fill (a.waveformPeak.begin(), a.waveformPeak.end(), 0.0f);
        a.shortTermHistory.clear();
        a.integratedHistory.clear();
        a.dominantFreq = 0.0f;
        view.recorder.recording = false;
        view.finishing = false;
        view.recHover = false;
        view.hoveredButton = -1;
        view.lastResult = {};
        view.showStatus ({}, false, 0);
        view.markerFlashExpiry = 0;
        view.settings.meterTarget = -14;
    }

    void runProbes (nuv::Impl& view, int width, int height, std::initializer_list<Probe> probes)
    {
        view.setSize (width, height);

        for (int themeIndex : { 3, 5 })
        {
            const auto& t = getThemes()[(size_t) themeIndex];

            for (const auto& probe : probes)
            {
                view.setTheme (themeIndex);
                resetView (view);
                probe.setUp (view);
                const auto image = paintView (view);
                const auto ink = findInk (image, probe.area, t, probe.ground);

                // Roles that share a colour in this theme are the same ink.
                EXPECT_EQ (getRoleColour (t, ink), getRoleColour (t, probe.ink))
                    << width << "x" << height << " " << t.name << ": " << probe.what << " is " << getRoleName (ink)
                    << ", wanted " << getRoleName (probe.ink);
            }
        }
    }

    void nothing (nuv::Impl&) {}
}

class ImplPaintProbeTest : public TempHomeTest
{
protected:
    std::unique_ptr<nuv::Impl> view = makeQuietView();
};

TEST_F (ImplPaintProbeTest, StripFrameScopeAndVu)
{
    // 1600 x 130: scope (87, 0, 130, 130), centre (152, 65), radius 52; VU centre (998, 160),
    // radius 128.
    const auto leftLeaning = [] (nuv::Impl& v)
    {
        std::fill (v.analyser.scopeL.begin(), v.analyser.scopeL.end(), 0.5f);
        std::fill (v.analyser.scopeR.begin(), v.analyser.scopeR.end(), 0.2f);
    };

    runProbes (*view, 1600, 130, {
        { "scope: more left than right leans up-left", leftLeaning, { 140, 38, 4, 4 }, Role::c3 },
        { "scope: nothing up-right", leftLeaning, { 162, 38, 4, 4 }, Role::c0 },
        { "scope: nothing down-left", leftLeaning, { 140, 89, 4, 4 }, Role::c0 },
        { "scope diamond", nothing, { 151, 12, 3, 3 }, Role::c1 },
        { "correlation marker below 0", [] (nuv::Impl& v) { v.analyser.correlation = -0.5f; }, { 127, 120, 3, 4 }, Role::c5 },
        { "correlation marker above 0", [] (nuv::Impl& v) { v.analyser.correlation = 0.5f; }, { 176, 120, 3, 4 }, Role::c3 },
        { "VU major tick -10", nothing, { 984, 38, 4, 4 }, Role::c2 },
        { "VU red zone", nothing, { 1080, 56, 3, 3 }, Role::c5 },
        { "VU label 0", nothing, { 1046, 73, 12, 10 }, Role::c5 },
        { "VU label +3", nothing, { 1060, 86, 15, 10 }, Role::c5 },
        { "VU label -10", nothing, { 982, 58, 12, 10 }, Role::c2 },
        { "VU needle at the left end", nothing, { 940, 102, 3, 3 }, Role::needle },
        { "recording bar", [] (nuv::Impl& v) { v.recorder.recording = true; }, { 800, 0, 4, 2 }, Role::c5 },
        { "no recording bar", nothing, { 800, 0, 4, 2 }, Role::c0 },
    });
}

TEST_F (ImplPaintProbeTest, StripLevelBlockAndSpectrum)
{
    // Level block B = (218, 0, 178, 130); spectrum inner area x 403, width 458, y 6, height 116.
    const auto loud = [] (nuv::Impl& v)
    {
        v.analyser.truePeakMax = -0.5f;
        v.analyser.integrated = -23.0f;
        v.analyser.shortTerm = -10.0f;
    };

    const auto quiet = [] (nuv::Impl& v) { v.analyser.truePeakMax = -3.0f; };

    const auto peakOnly = [] (nuv::Impl& v)
    {
        std::fill (v.analyser.spectrumPeak.begin(), v.analyser.spectrumPeak.end(), -10.0f);
    };

    const auto curveOnly = [] (nuv::Impl& v)
    {
        std::fill (v.analyser.spectrum.begin(), v.analyser.spectrum.end(), -10.0f);
    };

    const auto step = [] (nuv::Impl& v)
    {
        std::fill (v.analyser.spectrum.begin(), v.analyser.spectrum.begin() + 256, -50.0f);
        std::fill (v.analyser.spectrum.begin() + 256, v.analyser.spectrum.end(), -10.0f);
    };

    const auto dominant = [curveOnly] (nuv::Impl& v)
    {
        curveOnly (v);
        v.analyser.dominantFreq = 200.0f;
        v.analyser.dominantLevel = -10.0f;
    };

    runProbes (*view, 1600, 130, {
        { "TP line above -1", loud, { 296, 66, 60, 13 }, Role::c5 },
        { "TP line at -3", quiet, { 296, 66, 60, 13 }, Role::c2 },
        { "INT line", loud, { 296, 52, 60, 13 }, Role::c2 },
        { "LRA line", loud, { 296, 80, 60, 13 }, Role::c2 },
        { "M line", loud, { 296, 94, 60, 13 }, Role::c2 },
        { "readout text on its box", loud, { 299, 26, 60, 14 }, Role::c0, Role::c3 },
        { "short-term bar", loud, { 279, 100, 3, 3 }, Role::c4 },
        { "short-term hold mark", loud, { 279, 27, 3, 2 }, Role::c5 },
        { "scale label 0", nothing, { 226, 4, 8, 9 }, Role::c2 },
        // At 700 Hz the tilt is -1.5 dB: a line at -10 dB lies at y 28.3.
        { "peak-hold line", peakOnly, { 637, 26, 4, 5 }, Role::c4 },
        { "curve", curveOnly, { 637, 26, 4, 5 }, Role::c3 },
        // A step from -50 to -10 dB at about 630 Hz (x 632) is drawn the whole way up, unbroken.
        { "curve: steep stretch", step, { 631, 50, 2, 3 }, Role::c3 },
        { "curve: steep stretch, lower", step, { 631, 80, 2, 3 }, Role::c3 },
        { "dominant dot", dominant, { 554, 37, 3, 3 }, Role::c5 },
        { "spectrum grid at 1 kHz", nothing, { 661, 60, 3, 3 }, Role::c1 },
    });
}

TEST_F (ImplPaintProbeTest, RecPanelButtonRowsAndGlyphs)
{
    // REC button (12, 22, 62, 32); small button centres (19 + 24 i, 114).
    const auto recording = [] (nuv::Impl& v) { v.recorder.recording = true; };
    const auto success = [] (nuv::Impl& v)
    {
        v.lastResult.ok = true;
        v.showStatus ("Guardado", false, 8000);
    };

    runProbes (*view, 1600, 130, {
        { "idle mark", nothing, { 24, 35, 6, 6 }, Role::c5 },
        { "idle label", nothing, { 38, 30, 30, 16 }, Role::c3 },
        { "idle outline", nothing, { 11, 30, 2, 10 }, Role::c2 },
        { "idle outline under the mouse", [] (nuv::Impl& v) { v.recHover = true; }, { 11, 30, 2, 10 }, Role::c3 },
        { "recording body", recording, { 64, 48, 4, 4 }, Role::c5 },
        { "idle row 1", nothing, { 20, 61, 46, 14 }, Role::c2 },
        { "recording time", recording, { 20, 61, 46, 14 }, Role::c5 },
        { "success row 1", success, { 20, 61, 46, 14 }, Role::c3 },
        { "success row 2", success, { 20, 76, 46, 11 }, Role::c2 },
        { "theme glyph: right half filled", nothing, { 21, 113, 2, 2 }, Role::c2 },
        { "theme glyph: left half open", nothing, { 15, 113, 2, 2 }, Role::c0 },
        { "strip glyph: a corner bracket", nothing, { 36, 108, 2, 3 }, Role::c2 },
        { "strip glyph: no bar", nothing, { 42, 111, 3, 2 }, Role::c0 },
        { "menu glyph", nothing, { 66, 113, 3, 3 }, Role::c2 },
        { "menu glyph under the mouse", [] (nuv::Impl& v) { v.hoveredButton = 2; }, { 66, 113, 3, 3 }, Role::c3 },
        { "theme glyph under the mouse", [] (nuv::Impl& v) { v.hoveredButton = 0; }, { 21, 113, 2, 2 }, Role::c3 },
    });

    // On the filled button the light theme writes in white, the others in the background colour.
    for (auto [themeIndex, ink] : { std::pair (3, Role::c0), std::pair (5, Role::white) })
    {
        view->setTheme (themeIndex);
        resetView (*view);
        view->recorder.recording = true;
        const auto image = paintView (*view);
        EXPECT_EQ (findInk (image, { 24, 35, 6, 6 }, getThemes()[(size_t) themeIndex], Role::c5), ink) << "mark";
        EXPECT_EQ (findInk (image, { 38, 30, 30, 16 }, getThemes()[(size_t) themeIndex], Role::c5), ink) << "label";
    }
}

TEST_F (ImplPaintProbeTest, BigLoudnessPanelVuAndWaveform)
{
    // 1400 x 860: loudness panel (87, 0, 420, 344) with its history H = (99, 104, 396, 228);
    // VU centre (1126.5, 332), radius 246.15; waveform (0, 621, 1400, 239).
    const auto loud = [] (nuv::Impl& v)
    {
        v.analyser.truePeakMax = -0.5f;
        v.analyser.momentary = -12.0f;
    };

    const auto histories = [] (nuv::Impl& v)
    {
        v.analyser.shortTermHistory.assign (900, -30.0f);
        v.analyser.integratedHistory.assign (900, -20.0f);
    };

    const auto fullWave = [] (nuv::Impl& v)
    {
        std::fill (v.analyser.waveformPeak.begin(), v.analyser.waveformPeak.end(), 1.0f);
        std::fill (v.analyser.waveformTone.begin(), v.analyser.waveformTone.end(), 0.0f);
    };

    runProbes (*view, 1400, 860, {
        { "TRUE PEAK value above -1", loud, { 277, 72, 50, 18 }, Role::c5 },
        { "TRUE PEAK value at -3", [] (nuv::Impl& v) { v.analyser.truePeakMax = -3.0f; }, { 277, 72, 50, 18 }, Role::c3 },
        { "MOMENT. value", loud, { 277, 36, 50, 18 }, Role::c3 },
        { "TRUE PEAK label", loud, { 277, 60, 50, 11 }, Role::c2 },
        { "short-term history", histories, { 300, 285, 3, 3 }, Role::c3 },
        { "integrated history", histories, { 300, 209, 3, 3 }, Role::c5 },
        { "history target label", nothing, { 466, 153, 27, 10 }, Role::c4 },
        { "VU major tick -10", nothing, { 1100, 92, 4, 4 }, Role::c2 },
        { "VU red zone", nothing, { 1283, 136, 3, 3 }, Role::c5 },
        { "VU label 0", nothing, { 1240, 146, 10, 10 }, Role::c5 },
        { "VU label +3", nothing, { 1272, 174, 14, 10 }, Role::c5 },
        { "VU label -10", nothing, { 1098, 112, 12, 10 }, Role::c2 },
        { "VU needle from the centre", nothing, { 1054, 260, 4, 3 }, Role::needle },
        { "waveform column", fullWave, { 700, 739, 3, 3 }, Role::c7 },
        { "live label", nothing, { 12, 625, 60, 14 }, Role::c2 },
        { "recording label", [] (nuv::Impl& v) { v.recorder.recording = true; }, { 12, 625, 60, 14 }, Role::c5 },
        { "big glyph: a bar", nothing, { 42, 325, 3, 2 }, Role::c2 },
        { "big glyph: no bracket", nothing, { 36, 319, 2, 3 }, Role::c0 },
    });
}

TEST_F (ImplPaintProbeTest, ThemeNameShowsTheFadeTargetFromTheFirstFrame)
{
    // The name box's ink, wherever a name may lie: compared between a fade's first frame and the
    // target theme at rest. Their grounds differ; the shape of the lettering must not.
    const auto nameMask = [] (const juce::Image& image, const Theme& t)
    {
        // Half-way between the ground and the lettering's colour, so the mask does not depend on
        // the theme's contrast.
        const auto ground = t.c0.getBrightness();
        const auto threshold = 0.5f * std::abs (t.c2.getBrightness() - ground);
        std::vector<bool> mask;

        for (int y = image.getHeight() - 24; y < image.getHeight(); ++y)
            for (int x = image.getWidth() - 160; x < image.getWidth(); ++x)
                mask.push_back (std::abs (image.getPixelAt (x, y).getBrightness() - ground) > threshold);

        return mask;
    };

    view->setSize (1600, 130);
    view->setTheme (7);
    const auto atRest = nameMask (paintView (*view), getThemes()[7]);
    ASSERT_GT (std::count (atRest.begin(), atRest.end(), true), 20);

    view->setTheme (0);
    view->switchTheme (7);
    view->themeFade = 0.1f;
    const auto fading = nameMask (paintView (*view), view->getThemeColours());

    EXPECT_TRUE (atRest == fading);
}

TEST_F (ImplPaintProbeTest, RecPanelRowsFollowTheFirstStateThatHolds)
{
    using State = nuv::Impl::RecPanelRows::State;

    const struct
    {
        const char* what;
        bool finishing, recording, ok, messageShowing;
        juce::int64 frames;
        const char* error;
        const char* device;
        int source;
        bool audioArrived;
        State state;
        const char* row1;
        const char* row2;
    } cases[] = {
        { "idle on the PC's output", false, false, false, false, 0, "", "", 0, false, State::idle, "listo", "audio PC" },
        { "no audio at all", false, false, false, false, 0, "No se pudo abrir", "", 0, false, State::idle, "sin audio", "audio PC" },
        { "fallback to the input", false, false, false, false, 0, "No se pudo abrir", "Mic", 0, false, State::idle, "listo", "audio PC" },
        { "input chosen, nothing yet", false, false, false, false, 0, "", "Mic", 1, false, State::idle, "listo", "entrada" },
        { "input chosen, audio came", false, false, false, false, 0, "", "Mic", 1, true, State::idle, "listo", "audio PC" },
        { "failed result", false, false, false, true, 0, "", "", 0, false, State::idle, "listo", "audio PC" },
        { "success while its message lasts", false, false, true, true, 0, "", "", 0, false, State::success, u8"✓ listo", "abrir" },
        { "success after its message", false, false, true, false, 0, "", "", 0, false, State::idle, "listo", "audio PC" },
        { "recording, just started", false, true, true, true, 0, "", "", 0, false, State::recording, "00:00", "0 MB" },
        { "recording, 1.5 MiB", false, true, false, false, 196608, "", "", 0, false, State::recording, "00:04", "2 MB" },
        { "finishing over a success", true, false, true, true, 0, "", "", 0, false, State::finishing, "", "" },
    };

    for (const auto& c : cases)
    {
        view->finishing = c.finishing;
        view->recorder.recording = c.recording;
        view->recorder.samplesWritten = c.frames;
        view->recorder.sampleRate = 48000.0;
        view->lastResult.ok = c.ok;
        view->showStatus ("Guardado", false, c.messageShowing ? 8000 : 0);
        view->sourceError = c.error;
        view->sourceName = c.device;
        view->settings.source = c.source;
        view->audioArrived = c.audioArrived;

        const auto rows = view->getRecPanelRows();
        EXPECT_EQ (rows.state, c.state) << c.what;
        EXPECT_EQ (rows.row1, juce::String::fromUTF8 (c.row1)) << c.what;
        EXPECT_EQ (rows.row2, juce::String (c.row2)) << c.what;
    }

    view->recorder.recording = false;
    view->finishing = false;
}

TEST_F (ImplPaintProbeTest, LowAndNarrowStripsKeepEveryReadingInView)
{
    // The smallest strip window, 600 x 90, leaves the view 592 x 82 inside its border. Level block
    // B = (87, 0, 178, 82) with its box moved up to y 8 and the four lines at 34, 45, 56, 67;
    // spectrum inner area x 272, width 150; REC button at y 6, one row at 40, glyphs about y 66.
    const auto readings = [] (nuv::Impl& v)
    {
        v.analyser.truePeakMax = -0.5f;
        v.analyser.momentary = -20.0f;
        v.analyser.shortTerm = -20.0f;
    };

    // The curve stays on the floor, out of the readout's way.
    const auto dominant = [] (nuv::Impl& v)
    {
        v.analyser.dominantFreq = 200.0f;
        v.analyser.dominantLevel = -10.0f;
    };

    runProbes (*view, 592, 82, {
        { "readout text on its box", readings, { 170, 12, 70, 14 }, Role::c0, Role::c3 },
        { "TP line", readings, { 165, 45, 60, 11 }, Role::c5 },
        { "LRA line", readings, { 165, 56, 60, 11 }, Role::c2 },
        { "M line", readings, { 165, 67, 60, 11 }, Role::c2 },
        { "the spectrum's readout stays off the level block", dominant, { 170, 12, 70, 14 }, Role::c0, Role::c3 },
        { "the readout itself", dominant, { 272, 18, 150, 18 }, Role::c5 },
        { "REC mark", nothing, { 24, 19, 6, 6 }, Role::c5 },
        { "row 1", nothing, { 20, 41, 46, 14 }, Role::c2 },
        { "no room for row 2 above the glyphs", nothing, { 0, 56, 86, 2 }, Role::c0 },
        { "menu glyph", nothing, { 66, 65, 3, 3 }, Role::c2 },
    });

    // 1600 x 82: the VU's scale shrinks to a radius of 102 about (998, 112), so its top shows.
    runProbes (*view, 1600, 82, {
        { "VU major tick -10", nothing, { 986, 16, 4, 4 }, Role::c2 },
        { "VU red zone", nothing, { 1063, 28, 3, 3 }, Role::c5 },
    });
}

TEST_F (ImplPaintProbeTest, WideWaveIsSolidAndTheSmallLabelsStayOnTop)
{
    view->setSize (1400, 860);
    view->setTheme (3);
    resetView (*view);
    auto& a = view->analyser;
    std::fill (a.waveformPeak.begin(), a.waveformPeak.end(), 1.0f);
    std::fill (a.waveformTone.begin(), a.waveformTone.end(), 0.0f);

    // 1200 columns over 1388 pixels: every pixel of a row in full colour, no seams.
    auto image = paintView (*view);
    int solid = 0;
    for (int x = 6; x < 1394; ++x)
        solid += image.getPixelAt (x, 740) == getThemes()[3].c7 ? 1 : 0;
    EXPECT_EQ (solid, 1388);

    // The theme name's box stops short of the marker flash at the waveform's right edge.
    view->markerFlashExpiry = juce::Time::getMillisecondCounter() + 2000;
    image = paintView (*view);
    EXPECT_EQ (image.getPixelAt (1391, 846), getThemes()[3].c5);

    // The history's target label is written over the history lines.
    resetView (*view);
    const auto label = juce::Rectangle<int> (465, 151, 30, 13);
    // Where the label inks a pixel mostly, that pixel must stay nearer the label's colour than
    // either line's when both lines run straight through its middle (at -13 and -12.5 LUFS).
    const auto& t = getThemes()[3];
    const auto distance = [] (juce::Colour p, juce::Colour c)
    {
        return std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen()) + std::abs (p.getBlue() - c.getBlue());
    };

    const auto alone = paintView (*view);
    a.shortTermHistory.assign (900, -13.0f);
    a.integratedHistory.assign (900, -12.5f);
    const auto crossed = paintView (*view);

    int inked = 0, kept = 0;
    for (int y = label.getY(); y < label.getBottom(); ++y)
    {
        for (int x = label.getX(); x < label.getRight(); ++x)
        {
            if (distance (alone.getPixelAt (x, y), t.c0) * 10 >= distance (t.c4, t.c0) * 6)
            {
                ++inked;
                const auto p = crossed.getPixelAt (x, y);
                kept += distance (p, t.c4) < distance (p, t.c3) && distance (p, t.c4) < distance (p, t.c5) ? 1 : 0;
            }
        }
    }

    ASSERT_GT (inked, 10);
    EXPECT_EQ (kept, inked);
}
