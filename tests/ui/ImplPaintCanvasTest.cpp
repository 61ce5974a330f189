#include "ui/Impl.h"
#include "support/PaintedView.h"
#include "support/PixelDifferences.h"
#include "support/QuietView.h"
#include "support/TempHome.h"

#include <random>

// The scope's dots and the waveform's columns are drawn by our own pixel code into canvases of
// their own. The frame must come out as the Graphics draws the same dots and columns call by call,
// in both looks, in dark and light themes and their fade, whatever the sound, over the whole view
// and inside a tick's clip.
namespace
{
    enum class Sound { silence, pink, fullScale, mono };

    /** The scope's buffer and correlation, and the waveform's columns, as the analyser leaves
        them after some sound.
    */
    void setMeters (Analyser& a, Sound sound)
    {
        const juce::ScopedLock sl (a.lock);
        std::mt19937 random (17);
        std::normal_distribution<float> noise (0.0f, 0.25f);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (size_t i = 0; i < a.scopeL.size(); ++i)
        {
            switch (sound)
            {
                case Sound::silence:    a.scopeL[i] = a.scopeR[i] = 0.0f; break;
                case Sound::mono:       a.scopeL[i] = a.scopeR[i] = noise (random); break;
                case Sound::pink:
                    a.scopeL[i] = noise (random);
                    a.scopeR[i] = 0.6f * a.scopeL[i] + noise (random);
                    break;
                case Sound::fullScale:
                    // Beyond full scale too: the dots stop at the diamond's square.
                    a.scopeL[i] = (i % 3 == 0 ? 1.4f : 1.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
                    a.scopeR[i] = i % 4 < 2 ? 1.0f : -1.2f;
                    break;
            }
        }

        // A negative correlation draws its mark in the alert colour, next to the dots in a low strip.
        a.correlation = sound == Sound::fullScale ? -0.6f : sound == Sound::mono ? 1.0f : 0.4f;

        for (size_t k = 0; k < a.waveformPeak.size(); ++k)
        {
            switch (sound)
            {
                case Sound::silence:    a.waveformPeak[k] = 0.0f; break;
                case Sound::pink:       a.waveformPeak[k] = 0.8f * unit (random); break;
                case Sound::fullScale:  a.waveformPeak[k] = k % 5 == 0 ? 1.3f : 1.0f; break;
                // Quiet stretches: columns too quiet to draw, and columns held at a pixel's height.
                case Sound::mono:       a.waveformPeak[k] = 0.004f * unit (random); break;
            }

            a.waveformTone[k] = sound == Sound::fullScale ? (float) (k % 2) : unit (random);
        }

        // The newest column somewhere in the middle of the buffer, so that the shown ones wrap.
        a.waveformColumn = 777;
    }
}

TEST (ImplPaintCanvas, ScopeAndWaveformPixelCodeDrawsTheGraphicsPixels)
{
    TempHome home;
    auto view = makeQuietView();

    // The smallest strip with a scope, where the correlation's mark reaches the dots' square, and
    // the big view's least height, whose waveform is low enough for its canvas.
    const struct { int width, height; } sizes[] = { { 900, 90 }, { 1600, 130 }, { 1400, 860 }, { 900, 600 } };

    const ThemeCase themes[] = { { "dark", 1, 1, 1.0f }, { "light", 5, 5, 1.0f }, { "fading from dark to light", 1, 5, 0.4f } };

    const struct
    {
        const char* name;
        Sound sound;
    } sounds[] = { { "silence", Sound::silence }, { "pink noise", Sound::pink }, { "full scale", Sound::fullScale },
                   { "mono", Sound::mono } };

    int partialClips = 0, waveformCanvases = 0;

    for (const auto size : sizes)
    {
        view->setSize (size.width, size.height);

        for (const auto& theme : themes)
        {
            theme.showOn (*view);

            for (const auto& sound : sounds)
            {
                setMeters (view->analyser, sound.sound);

                // The whole view, and a tick's clip: the dots' cloud, the correlation's mark and the
                // columns as the tick asks for them, and boxes across the canvases' corners.
                const auto layout = view->computeLayout();
                ASSERT_TRUE (layout.showScope);
                const auto areas = view->getLiveAreas (layout);
                juce::RectangleList<int> tick;

                for (const auto item : { nuv::Impl::liveScopeCloud, nuv::Impl::liveScopeBar, nuv::Impl::liveWaveform })
                    tick.add (areas[(size_t) item].getSmallestIntegerContainer());

                tick.add (juce::Rectangle<int> (31, 17).withCentre (view->getScopePixelArea (layout).getTopLeft()));
                tick.add (juce::Rectangle<int> (31, 17).withCentre (view->getWaveformPixelArea (layout).getBottomRight()));
                partialClips += tick.isEmpty() ? 0 : 1;
                waveformCanvases += view->getWaveformPixelArea (layout).isEmpty() ? 0 : 1;

                for (const auto& clip : { juce::RectangleList<int>(), tick })
                {
                    const auto differences = PixelDifferences::between (paintView (*view, clip, &nuv::Impl::scopeAndWaveformPixelCode, false),
                                                                        paintView (*view, clip, &nuv::Impl::scopeAndWaveformPixelCode, true), 0);
                    EXPECT_EQ (differences.count, 0)
                        << sound.name << " in a " << theme.name << " theme at " << size.width << "x" << size.height
                        << (clip.isEmpty() ? ", whole view" : ", a tick's clip") << ": first at "
                        << differences.first.toString() << ", largest channel difference " << differences.largest;
                }
            }
        }
    }

    EXPECT_GT (partialClips, 0);
    EXPECT_GT (waveformCanvases, 0);
}

// On a display that scales the view (a high-density screen), the decor's image and the canvases,
// which hold one pixel per unit, would be enlarged and blurred: the frame must be drawn afresh at
// the display's own resolution, as with every cache off.
TEST (ImplPaintCanvas, AScaledDisplayIsDrawnAtItsOwnResolution)
{
    TempHome home;
    auto view = makeQuietView();
    setMeters (view->analyser, Sound::pink);

    for (const auto size : { juce::Point<int> (1600, 130), juce::Point<int> (1400, 860) })
    {
        view->setSize (size.x, size.y);

        const auto paintAtTwice = [&view] (bool caching)
        {
            const juce::ScopedValueSetter<bool> cachingForThisPaint (view->paintCaching, caching);
            juce::Image image (juce::Image::ARGB, 2 * view->getWidth(), 2 * view->getHeight(), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            view->paint (g);
            return image;
        };

        const auto differences = PixelDifferences::between (paintAtTwice (false), paintAtTwice (true), 0);
        EXPECT_EQ (differences.count, 0) << "at " << size.x << "x" << size.y << ": first at " << differences.first.toString()
                                         << ", largest channel difference " << differences.largest;
    }
}
