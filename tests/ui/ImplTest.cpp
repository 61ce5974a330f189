/*
 * Tests the view class with settings kept in the TempHomeTest fixture's home. The areas covered
 * are construction from stored settings, adopting a device's sample rate on the next tick, the
 * length of the theme fade, the busy flag, status message expiry, timer-driven ticks, headless
 * painting, and callbacks that outlive the view. Most tests stop the timer and call tick with
 * tickSeconds by hand, so that each step happens only when the test asks. The sine helper feeds
 * the analyser known blocks. Two table tests cover the minutes-seconds formatter and the expiry
 * comparison across the counter's wrap.
 */
#include "ui/Impl.h"
#include "support/Expiry.h"
#include "support/FakeDevice.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <cmath>

namespace
{
    // Builds frames samples of a sine starting at phase 0. For example, 1000 Hz at a rate of 48000
    // gives 48 samples a cycle, so the 4800-frame blocks below hold exactly 100 cycles.
    std::vector<float> sine (double rate, double frequency, float amplitude, int frames)
    {
        std::vector<float> samples ((size_t) frames);

        for (int i = 0; i < frames; ++i)
            samples[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);

        return samples;
    }
}

TEST (FormatMinutesSeconds, Table)
{
    // The formatter truncates to whole seconds, so 0.99 gives 00:00 and 5999.9 gives 99:59. The
    // minutes field grows past two digits: 6000 s gives 100:00 and 360000 s gives 6000:00.
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        { 0.0, "00:00" }, { 0.99, "00:00" }, { 59.9, "00:59" }, { 61.0, "01:01" },
        { 3600.0, "60:00" }, { 5999.9, "99:59" }, { 6000.0, "100:00" }, { 360000.0, "6000:00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nuv::formatMinutesSeconds (c.seconds), juce::String (c.text)) << c.seconds;
}

using ImplTest = TempHomeTest;

// The theme is saved before the view exists, so construction reads it. Previous and current both
// equal it and the fade is already 1, so no fade runs at start. The analyser stays at 48000 until
// a device reports a rate.
TEST_F (ImplTest, ConstructionTakesTheStoredThemeWithoutAFade)
{
    Settings stored;
    stored.theme = 5;
    ASSERT_TRUE (stored.save());

    nuv::Impl view;
    EXPECT_EQ (view.settings.theme, 5);
    EXPECT_EQ (view.previousTheme, 5);
    EXPECT_EQ (view.currentTheme, 5);
    EXPECT_EQ (view.themeFade, 1.0f);
    EXPECT_EQ (view.getWidth(), 1600);
    EXPECT_EQ (view.getHeight(), 130);
    EXPECT_TRUE (view.getWantsKeyboardFocus());
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 16);
    EXPECT_EQ (view.windowControl, nullptr);
    EXPECT_EQ (view.analyserRate, 48000.0);
    EXPECT_EQ (view.analyser.sampleRate, 48000.0);
    EXPECT_FALSE (view.isBusy());
}

// Device starts only record a pending rate. The next tick adopts the latest one, so 96000 wins
// over 44100, and it resets pendingRate to 0.
TEST_F (ImplTest, TwoDeviceStartsBetweenTicksAreAdoptedOnce)
{
    nuv::Impl view;
    // Stopping the timer leaves only the explicit ticks to run.
    view.stopTimer();

    FakeDevice first (44100.0), second (96000.0);
    view.audioDeviceAboutToStart (&first);
    view.audioDeviceAboutToStart (&second);

    view.tick (nuv::Impl::tickSeconds);
    EXPECT_EQ (view.analyserRate, 96000.0);
    EXPECT_EQ (view.analyser.sampleRate, 96000.0);
    EXPECT_EQ (view.pendingRate.load(), 0.0);

    // A loud block raises the true-peak maximum; a second preparation would clear it.
    const auto block = sine (96000.0, 1000.0, 0.5f, 4800);
    view.analyser.pushSamples (block.data(), block.data(), (int) block.size());
    view.tick (nuv::Impl::tickSeconds);
    const auto peak = view.analyser.truePeakMax;
    // An amplitude of 0.5 is about -6.02 dBFS, so the true-peak maximum must exceed -7.
    EXPECT_GT (peak, -7.0f);

    // Nothing is pending on this tick, so the unchanged peak shows the analyser was not prepared
    // again.
    view.tick (nuv::Impl::tickSeconds);
    EXPECT_EQ (view.analyser.truePeakMax, peak);
    EXPECT_EQ (view.analyserRate, 96000.0);

    // A rate at or below 0 is no rate at all.
    view.pendingRate = -1.0;
    view.tick (nuv::Impl::tickSeconds);
    EXPECT_EQ (view.analyserRate, 96000.0);
    EXPECT_EQ (view.analyser.truePeakMax, peak);
}

// Starting from a fade of 0, nineteen ticks stay below 1 and the twentieth lands exactly on 1.
// Later ticks keep it there.
TEST_F (ImplTest, TheFadeEndsExactlyAfterTwentyTicks)
{
    nuv::Impl view;
    view.stopTimer();
    view.themeFade = 0.0f;

    for (int i = 1; i <= 19; ++i)
    {
        view.tick (nuv::Impl::tickSeconds);
        ASSERT_LT (view.themeFade, 1.0f) << "tick " << i;
    }

    view.tick (nuv::Impl::tickSeconds);
    EXPECT_EQ (view.themeFade, 1.0f);

    view.tick (nuv::Impl::tickSeconds);
    EXPECT_EQ (view.themeFade, 1.0f);

    // An index of 12 leaves current, previous and stored theme all at 7 with no fade. No settings
    // file is written.
    view.setTheme (12);
    EXPECT_EQ (view.currentTheme, 7);
    EXPECT_EQ (view.previousTheme, 7);
    EXPECT_EQ (view.settings.theme, 7);
    EXPECT_EQ (view.themeFade, 1.0f);
    EXPECT_FALSE (Settings::getSettingsFile().exists());
}

TEST_F (ImplTest, BusyWhileFinishing)
{
    nuv::Impl view;
    EXPECT_FALSE (view.isBusy());
    view.finishing = true;
    EXPECT_TRUE (view.isBusy());
    view.finishing = false;
    EXPECT_FALSE (view.isBusy());
}

// A rate of 48000.5 counts as the analyser's 48000, so no preparation happens. The push alone sets
// audioArrived and clears sourceError.
TEST_F (ImplTest, PushAtRatePreparesOnlyForADifferentRate)
{
    nuv::Impl view;
    view.stopTimer();
    view.sourceError = "No hay entrada de audio";

    const auto block = sine (48000.0, 1000.0, 0.5f, 4800);
    view.pushAudioAtRate (block.data(), block.data(), (int) block.size(), 48000.5);
    EXPECT_EQ (view.analyserRate, 48000.0);
    EXPECT_TRUE (view.audioArrived);
    EXPECT_TRUE (view.sourceError.isEmpty());

    view.tick (nuv::Impl::tickSeconds);
    // The peak rises above -7 only after a tick, once the pushed samples have been read.
    EXPECT_GT (view.analyser.peakL, -7.0f);

    // A push of zero frames still switches the analyser to a new rate.
    view.pushAudioAtRate (block.data(), block.data(), 0, 44100.0);
    EXPECT_EQ (view.analyserRate, 44100.0);
    EXPECT_EQ (view.analyser.sampleRate, 44100.0);
}

// The expiry must lie 1500 ms after a counter read taken between the two reads around the call.
// Empty text or a duration of 0 hides the status.
TEST_F (ImplTest, StatusMessagesExpireByTheMillisecondCounter)
{
    nuv::Impl view;
    EXPECT_FALSE (view.isStatusShowing());

    const auto before = msNow();
    view.showStatus ("Loudness reiniciado", false, 1500);
    const auto now = msNow();
    expectExpiry (view.toastExpiry, before, now, 1500);
    EXPECT_TRUE (view.isStatusShowing());
    EXPECT_EQ (view.toastText, "Loudness reiniciado");
    EXPECT_FALSE (view.toastIsError);

    view.showStatus ("No se pudo crear el WAV", true, 4000);
    EXPECT_TRUE (view.toastIsError);
    EXPECT_TRUE (view.isStatusShowing());

    view.showStatus ({}, false, 4000);
    EXPECT_FALSE (view.isStatusShowing());

    view.showStatus ("breve", false, 0);
    EXPECT_FALSE (view.isStatusShowing());

    EXPECT_TRUE (nuv::Impl::isBeforeExpiry (now + 60000u));
    // An expiry equal to the current counter has already passed.
    EXPECT_FALSE (nuv::Impl::isBeforeExpiry (now));
    EXPECT_FALSE (nuv::Impl::isBeforeExpiry (now - 1u));
}

TEST_F (ImplTest, TheTimerTicksTheView)
{
    nuv::Impl view;
    // The source start's outcome clears a rate a device left behind; this one comes after it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view.sourceStarting; }, patientMs));
    view.pendingRate = 44100.0;

    // No tick is called by hand here, so only the running timer can adopt the rate within
    // patientMs.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return view.analyserRate == 44100.0; }, patientMs));
}

TEST_F (ImplTest, PaintsItsBackgroundHeadless)
{
    nuv::Impl view;
    view.setSize (200, 40);
    const auto image = view.createComponentSnapshot (view.getLocalBounds());
    // The snapshot is taken with no window, and the pixel at (80, 3) must be the default
    // background.
    EXPECT_EQ (image.getPixelAt (80, 3), juce::Colour (nuv::Impl::defaultBackground));
}

TEST_F (ImplTest, CallbacksThatOutliveTheViewFindItGone)
{
    // Menu, chooser and finishing callbacks hold the view this way and do nothing once it is gone.
    auto view = std::make_unique<nuv::Impl>();
    juce::WeakReference<nuv::Impl> weak (view.get());
    juce::Component::SafePointer<nuv::Impl> safe (view.get());
    int reached = 0;

    juce::MessageManager::callAsync ([weak, &reached] { if (weak != nullptr) ++reached; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return reached == 1; }, patientMs));

    // This call is queued before the reset but runs after it, so both references read null and
    // reached stays at 1.
    juce::MessageManager::callAsync ([weak, safe, &reached] { if (weak != nullptr || safe != nullptr) ++reached; });
    view.reset();
    pumpMessagesFor (100);
    EXPECT_EQ (reached, 1);
    EXPECT_EQ (weak.get(), nullptr);
}

// For example, 0xffffff00 + 8000 wraps to 7744. It is still ahead at now 100 and has passed at now
// 9000. An expiry equal to now counts as passed.
TEST (ImplStatus, ExpiriesHoldAcrossTheCountersWrap)
{
    // The millisecond counter wraps every 49.7 days of uptime.
    const struct
    {
        const char* name;
        juce::uint32 expiry, now;
        bool ahead;
    } cases[] = {
        { "ahead", 10000, 2000, true },
        { "passed", 2000, 10000, false },
        { "reached", 5000, 5000, false },
        { "set just before the wrap, now still before it", 0xffffff00u + 8000, 0xffffff00u, true },
        { "set just before the wrap, now after it", 0xffffff00u + 8000, 100, true },
        { "set just before the wrap, passed after it", 0xffffff00u + 8000, 9000, false },
        { "set weeks before the wrap, long passed", 0xf0000000u, 100, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nuv::Impl::isBeforeExpiry (c.expiry, c.now), c.ahead) << c.name;
}
