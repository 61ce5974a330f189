/*
 * Checks the view's decor cache two ways: that a frame painted from the kept decor image matches,
 * pixel for pixel, one painted with caching off, over seven sizes, three themes, hover, status and
 * marker states and a half-finished theme fade; and that the decor is rebuilt only when size,
 * theme, fade, history target or hovered small button change, never for meter values or live
 * state. paintView switches the view's paintCaching flag and paints into a cleared image, while
 * fillMeters loads fixed-seed meter data so every run compares the same frames.
 */
#include "ui/Impl.h"
#include "support/TempHome.h"

#include <random>

// The view keeps its unchanging decor as an image between frames. A frame drawn with it must be
// the frame drawn afresh, pixel for pixel, in every look, theme and state.
namespace
{
    // Leaves paintCaching set as asked after it returns, so the flag of the last call decides how
    // later paints draw.
    juce::Image paintView (nuv::Impl& view, bool caching)
    {
        view.paintCaching = caching;
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    /** The number of pixels that differ, and the first of them. */
    int countDifferences (const juce::Image& a, const juce::Image& b, juce::Point<int>& first)
    {
        int differences = 0;

        // Walks a's size only, which here always equals b's since both come from paintView on the
        // same view; first is written only when the count goes from zero to one.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y) && differences++ == 0)
                    first = { x, y };

        return differences;
    }

    /** Busy meters: noise-like spectrum, scope, waveform and histories, a dominant frequency. */
    void fillMeters (Analyser& a)
    {
        // A fixed seed gives the same meter values on every run, so a failure can be reproduced.
        std::mt19937 random (3);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (size_t i = 0; i < a.spectrum.size(); ++i)
        {
            a.spectrum[i] = -30.0f - 25.0f * unit (random);
            // Each peak lies 0 to 6 dB above its spectrum value, so peaks range from -55 to -24
            // dB.
            a.spectrumPeak[i] = a.spectrum[i] + 6.0f * unit (random);
        }

        for (size_t i = 0; i < a.scopeL.size(); ++i)
        {
            a.scopeL[i] = unit (random) - 0.5f;
            a.scopeR[i] = unit (random) - 0.5f;
        }

        for (size_t i = 0; i < a.waveformPeak.size(); ++i)
        {
            a.waveformPeak[i] = unit (random);
            a.waveformTone[i] = unit (random);
        }

        // Cleared first so that calling fillMeters again, as the second test does, keeps both
        // histories at 400 points.
        a.shortTermHistory.clear();
        a.integratedHistory.clear();

        for (int i = 0; i < 400; ++i)
        {
            a.shortTermHistory.push_back (-24.0f + 8.0f * unit (random));
            a.integratedHistory.push_back (-20.0f);
        }

        a.dominantFreq = 440.0f;
        a.dominantLevel = -20.0f;
        a.peakL = -6.0f;
        a.peakR = -9.0f;
        a.peakHoldL = -3.0f;
        a.peakHoldR = -5.0f;
        a.shortTerm = -15.2f;
        a.momentary = -13.0f;
        a.integrated = -16.4f;
        a.truePeakMax = -0.5f;
        a.loudnessRange = 6.3f;
        a.vuL = a.vuR = -4.0f;
        a.correlation = -0.25f;
    }
}

class DecorCacheTest : public TempHomeTest
{
protected:
    DecorCacheTest()
    {
        // With the timer stopped no tick changes the analyser or the view's state between the
        // fresh and the cached paint.
        view.stopTimer();
        fillMeters (view.analyser);
    }

    void expectCachedFrameIsFresh (const char* what)
    {
        const auto fresh = paintView (view, false);
        paintView (view, true);                         // the decor as it was, or drawn afresh
        const auto cached = paintView (view, true);     // certainly from the kept image

        juce::Point<int> first;
        // first is only meaningful when differences is above zero; otherwise it stays at the
        // origin.
        const auto differences = countDifferences (fresh, cached, first);
        EXPECT_EQ (differences, 0) << what << " at " << view.getWidth() << "x" << view.getHeight()
                                   << ", first at " << first.toString();
    }

    nuv::Impl view;
};

TEST_F (DecorCacheTest, CachedFramesAreTheFreshFramesInEveryLookThemeAndState)
{
    const struct { int width, height; } sizes[] = { { 1600, 130 }, { 1000, 130 }, { 600, 90 }, { 1700, 220 },
                                                    { 1400, 860 }, { 900, 600 }, { 1306, 700 } };

    for (const auto size : sizes)
    {
        view.setSize (size.width, size.height);

        for (const auto theme : { 1, 5, 6 })   // dark, light, a gradient
        {
            view.setTheme (theme);
            expectCachedFrameIsFresh ("idle");
        }

        // These live states are set once per size, after the idle themes, and undone at the end of
        // the loop so the next size starts idle.
        view.hoveredButton = 1;
        view.recHover = true;
        view.showStatus ("Loudness reiniciado", false, 60000);
        view.markerFlashExpiry = juce::Time::getMillisecondCounter() + 60000;
        expectCachedFrameIsFresh ("hover, status and marker flash");

        // Switching theme with the fade stopped halfway makes the decor a blend of two themes,
        // which the cache must keep as well.
        view.switchTheme (3);
        view.themeFade = 0.5f;
        expectCachedFrameIsFresh ("mid-fade");

        view.themeFade = 1.0f;
        view.hoveredButton = -1;
        view.recHover = false;
        view.showStatus ({}, false, 0);
        view.markerFlashExpiry = 0;
    }
}

TEST_F (DecorCacheTest, DecorIsDrawnAfreshOnlyWhenWhatItShowsChanges)
{
    view.setSize (1400, 860);
    view.setTheme (1);
    paintView (view, true);
    // The paint before this fills the cache, so the count starts from a built decor.
    const auto start = view.decorCache.getRenderCount();

    // Paints twice after a change: 0 renders means the change is drawn live over the kept image;
    // exactly 1 means the first paint rebuilt the decor and the second reused it.
    const auto rendersAfter = [this] (const std::function<void()>& change)
    {
        const auto before = view.decorCache.getRenderCount();
        change();
        paintView (view, true);
        paintView (view, true);
        return view.decorCache.getRenderCount() - before;
    };

    EXPECT_EQ (rendersAfter ([this] { fillMeters (view.analyser); view.analyser.shortTerm = -30.0f; }), 0) << "meters";
    EXPECT_EQ (rendersAfter ([this] { view.recHover = true; view.showStatus ("x", false, 60000); }), 0) << "live state";
    EXPECT_EQ (rendersAfter ([this] { view.setSize (1300, 860); }), 1) << "size";
    EXPECT_EQ (rendersAfter ([this] { view.setTheme (4); }), 1) << "theme";
    // Both a new fade target and a fade step count as one change, since the two paints see the
    // same fade value.
    EXPECT_EQ (rendersAfter ([this] { view.switchTheme (5); view.themeFade = 0.3f; }), 1) << "fade step";
    EXPECT_EQ (rendersAfter ([this] { view.themeFade = 1.0f; }), 1) << "fade end";
    EXPECT_EQ (rendersAfter ([this] { view.settings.meterTarget = -16.0; }), 1) << "history target";
    EXPECT_EQ (rendersAfter ([this] { view.hoveredButton = 2; }), 1) << "hovered small button";
    EXPECT_GT (view.decorCache.getRenderCount(), start);
}
