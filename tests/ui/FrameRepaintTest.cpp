#include "ui/Impl.h"
#include "ui/TextLine.h"
#include "app/XvfbServer.h"
#include "support/MessagePump.h"
#include "support/PixelDifferences.h"
#include "support/QuietView.h"
#include "support/TempHome.h"

#include <cmath>
#include <random>

// Between changes of look, theme or state a tick repaints only where the meters draw now or drew
// a frame before. A window that keeps its pixels between frames and repaints only what the tick
// asks for, clearing each rectangle first as the X11 window does, must show after every tick
// exactly the frame drawn afresh.
namespace
{
    // The renderer's anti-aliasing comes out a level apart in places depending on how the clip is
    // cut; a stale or missing drawing differs by far more.
    constexpr int roundingStep = 2;

    /** What plays into the meters for a stretch of frames. */
    enum class Sound { pink, toneUnderMinusOne, toneOverMinusOne, loudTone, silence, quietTone };

    /** One tick's worth of sound (800 frames at 48 kHz) of a kind, continuing from the last. */
    class SoundSource
    {
    public:
        void fill (Sound sound, std::vector<float>& left, std::vector<float>& right)
        {
            for (size_t i = 0; i < left.size(); ++i, ++n)
            {
                switch (sound)
                {
                    case Sound::pink:
                    {
                        // Voss-McCartney pink noise, a little different on the two sides.
                        const int row = n == 0 ? 0 : juce::jmin (7, __builtin_ctz ((unsigned) n));
                        rows[0][row] = white (random);
                        rows[1][row] = white (random);
                        float sums[2] {};

                        for (int c = 0; c < 2; ++c)
                            for (auto v : rows[c])
                                sums[c] += v;

                        left[i] = 0.08f * sums[0];
                        right[i] = 0.08f * sums[1];
                        break;
                    }

                    case Sound::toneUnderMinusOne:
                    case Sound::toneOverMinusOne:
                    {
                        // True peaks of -1.025 and -0.975 dBTP, both written "-1.0". Eight whole
                        // periods a tick: the tone sets in at a zero crossing, with no step whose
                        // ringing would raise the true peak.
                        const auto amplitude = sound == Sound::toneUnderMinusOne ? 0.8888f : 0.8939f;
                        left[i] = right[i] = amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * (float) (n % 100) / 100.0f);
                        break;
                    }

                    case Sound::loudTone:
                        left[i] = right[i] = 0.9f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) n / 48000.0f);
                        break;

                    case Sound::quietTone:
                        left[i] = 0.01f * std::sin (2.0f * juce::MathConstants<float>::pi * 2000.0f * (float) n / 48000.0f);
                        right[i] = -left[i];
                        break;

                    case Sound::silence:
                        left[i] = right[i] = 0.0f;
                        break;
                }
            }
        }

    private:
        std::mt19937 random { 7 };
        std::uniform_real_distribution<float> white { -1.0f, 1.0f };
        float rows[2][8] {};
        int n = 0;
    };
}

class FrameRepaintTest : public TempHomeTest
{
protected:
    /** One frame: sound into the meters, the tick, and the window's repaint of what it asked for;
        then the window's pixels against the frame drawn afresh.
    */
    void runFrame (Sound sound, const juce::String& what)
    {
        sounds.fill (sound, left, right);
        view->pushAudioAtRate (left.data(), right.data(), (int) left.size(), 48000.0);
        view->tick (nuv::Impl::tickSeconds);
        const auto clockBefore = getClockState();

        if (view->frameRepaintWhole)
        {
            screen.clear (screen.getBounds());
            juce::Graphics g (screen);
            view->paint (g);
        }
        else
        {
            for (const auto r : view->frameRepaint)
                screen.clear (r);

            juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, view->frameRepaint);
            juce::Graphics g (context);
            view->paint (g);
            ++partialFrames;
        }

        juce::Image fresh (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        {
            juce::Graphics g (fresh);
            view->paint (g);
        }

        // A status message or marker flash that ran out between the two paints makes them differ
        // by right; the next frame shows whether the window caught up.
        if (getClockState() != clockBefore)
            return;

        const auto differences = PixelDifferences::between (fresh, screen, roundingStep);
        EXPECT_EQ (differences.count, 0) << what << " at " << screen.getWidth() << "x" << screen.getHeight() << " in theme "
                                         << view->currentTheme << ", first at " << differences.first.toString()
                                         << ", largest channel difference " << differences.largest;
    }

    /** What the painting reads from the clock: the status message and the marker flash. */
    std::pair<bool, bool> getClockState() const
    {
        return { view->isStatusShowing(), nuv::Impl::isBeforeExpiry (view->markerFlashExpiry) };
    }

    std::unique_ptr<nuv::Impl> view;
    juce::Image screen;
    SoundSource sounds;
    std::vector<float> left = std::vector<float> (800), right = std::vector<float> (800);
    int partialFrames = 0;
};

TEST_F (FrameRepaintTest, WindowRepaintedOnlyWhereTheTickAsksShowsTheFreshFrame)
{
    const struct { int width, height; } sizes[] = { { 600, 90 }, { 1700, 130 }, { 900, 600 }, { 1400, 860 } };

    for (const auto size : sizes)
    {
        for (const auto theme : { 1, 5 })   // dark, light
        {
            view = std::make_unique<nuv::Impl>();
            view->stopTimer();
            view->setSize (size.width, size.height);
            view->setTheme (theme);
            screen = juce::Image (juce::Image::ARGB, size.width, size.height, true);
            partialFrames = 0;

            for (int i = 0; i < 30; ++i)
                runFrame (Sound::pink, "pink noise");

            // The true peak's reading turns red over -1 dBTP while its text stays the same.
            for (const auto sound : { Sound::toneUnderMinusOne, Sound::toneOverMinusOne })
            {
                for (int i = 0; i < 5; ++i)
                    runFrame (sound, "a tone at the true peak's red mark");

                EXPECT_EQ (formatTruePeak (view->analyser.truePeakMax), "-1.0");
                EXPECT_EQ (view->analyser.truePeakMax > -1.0f, sound == Sound::toneOverMinusOne) << view->analyser.truePeakMax;
            }

            for (int i = 0; i < 20; ++i)
                runFrame (Sound::loudTone, "a loud tone, the needle rising");

            view->setRecording (true);

            for (int i = 0; i < 25; ++i)
                runFrame (Sound::silence, "silence while recording, the needle falling");

            // Past a second, so that the REC panel's clock moves on.
            for (int i = 0; i < 40; ++i)
                runFrame (Sound::pink, "pink noise while recording");

            view->setRecording (false);

            for (int i = 0; i < 10; ++i)
                runFrame (Sound::silence, "silence while the recording is finished");

            // The finished recording's saved state, then a status message that appears, stays a
            // few frames and goes by itself, and the REC panel's rows go back with it.
            nuv::FinishResult saved;
            saved.ok = true;
            saved.wavFile = "/x/NUVARO_2025-03-01_14-05-09.wav";
            view->applyFinishResult (saved);
            runFrame (Sound::silence, "the recording saved");
            view->showStatus ("Loudness reiniciado", false, 120);

            for (int i = 0; i < 1000 && view->isStatusShowing(); ++i)
                runFrame (Sound::quietTone, "a quiet tone under a status message");

            runFrame (Sound::quietTone, "the status message gone");

            view->markerFlashExpiry = juce::Time::getMillisecondCounter() + 100;

            for (int i = 0; i < 1000 && nuv::Impl::isBeforeExpiry (view->markerFlashExpiry); ++i)
                runFrame (Sound::pink, "pink noise under a marker flash");

            view->switchTheme (theme == 1 ? 5 : 1);

            for (int i = 0; i < 30; ++i)
                runFrame (Sound::pink, "pink noise through a theme change");

            EXPECT_GT (partialFrames, 60) << "frames repainted in part at " << size.width << "x" << size.height;
        }
    }
}

// The spectrum's readout moves with the dominant frequency: its box is repainted where it stands
// now and stood a frame before, not along its whole row across the panel.
TEST_F (FrameRepaintTest, SpectrumReadoutIsRepaintedWhereItsBoxStands)
{
    view = std::make_unique<nuv::Impl>();
    view->stopTimer();
    auto& a = view->analyser;

    for (const auto size : { juce::Point<int> (1700, 130), juce::Point<int> (1400, 860) })
    {
        view->setSize (size.x, size.y);
        const auto layout = view->computeLayout();
        const auto& panel = layout.spectrum;

        {
            const juce::ScopedLock sl (a.lock);
            a.dominantFreq = 1000.0f;
            a.dominantLevel = -70.0f;
        }

        EXPECT_TRUE (view->getLiveAreas (layout)[nuv::Impl::liveSpectrumReadout].isEmpty()) << "no readout at -70 dB";

        // The inner area lies 6 pixels in from each side, 20 Hz to 20 kHz on a log scale.
        const auto dotX = panel.getX() + 6.0f + (panel.getWidth() - 12.0f) * std::log (50.0f) / std::log (1000.0f);

        for (const auto level : { -10.0f, -35.5f })
        {
            {
                const juce::ScopedLock sl (a.lock);
                a.dominantLevel = level;
            }

            const auto readout = view->getLiveAreas (layout)[nuv::Impl::liveSpectrumReadout];
            EXPECT_GT (readout.getX(), dotX) << "the box stands right of the dot at " << size.x << "x" << size.y;
            EXPECT_LT (readout.getWidth(), 0.5f * panel.getWidth());
        }
    }
}

namespace
{
    /** Laid over the view: the window paints it whenever it paints any of the view. */
    class PaintCounter final : public juce::Component
    {
    public:
        PaintCounter()                    { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }

        int paints = 0;
    };
}

using FrameRepaintDisplay = TempHomeTest;

// The window otherwise draws at its own refresh clock, which on a 60 Hz display has the tick's
// period; the two fall into step and take turns, and every other tick goes unseen. A tick must draw
// its frame at once, whenever the window is not still handing the last one to the display.
TEST_F (FrameRepaintDisplay, ATickDrawsItsFrameAtOnce)
{
    ASSERT_TRUE (XvfbServer::getSharedDisplay().isRunning()) << "no X display could be started";

    auto view = makeQuietView();
    PaintCounter counter;
    view->setSize (600, 90);
    view->addAndMakeVisible (counter);
    counter.setBounds (view->getLocalBounds());
    view->addToDesktop (0);
    view->setVisible (true);
    pumpMessagesFor (300);

    // A tick that finds the display still taking the last frame leaves its own to the window's
    // clock, and on a busy machine the display may take any time; but without drawing at once
    // no tick ever draws within it.
    int drawnAtOnce = 0;

    for (int tick = 0; tick < 200 && drawnAtOnce < 8; ++tick)
    {
        // Time for the display to take the last frame, as between two ticks.
        pumpMessagesFor (50);
        const auto before = counter.paints;
        view->timerCallback();
        drawnAtOnce += counter.paints > before ? 1 : 0;
    }

    EXPECT_EQ (drawnAtOnce, 8);
}
