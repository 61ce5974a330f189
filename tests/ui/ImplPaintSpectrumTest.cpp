#include "ui/Impl.h"
#include "support/PaintedView.h"
#include "support/PixelDifferences.h"
#include "support/QuietView.h"
#include "support/TempHome.h"

#include <random>

// The spectrum's fill and lines are drawn by our own pixel code into a canvas of their own. The
// frame must come out as the Graphics draws the same spectrum call by call, in both looks, in
// plain and gradient themes and their fade, whatever the levels, over the whole view and inside a
// tick's clip.
namespace
{
    enum class Levels { noise, silence, fullScale, noiseWithReadout };

    void setLevels (Analyser& a, Levels levels)
    {
        const juce::ScopedLock sl (a.lock);
        std::mt19937 random (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (size_t i = 0; i < a.spectrum.size(); ++i)
        {
            switch (levels)
            {
                case Levels::silence:     a.spectrum[i] = a.spectrumPeak[i] = -120.0f; break;
                case Levels::fullScale:   a.spectrum[i] = a.spectrumPeak[i] = 0.0f; break;
                case Levels::noise:
                case Levels::noiseWithReadout:
                    a.spectrum[i] = -25.0f - 30.0f * unit (random);
                    a.spectrumPeak[i] = a.spectrum[i] + 8.0f * unit (random);
                    break;
            }
        }

        a.dominantFreq = levels == Levels::noiseWithReadout ? 440.0f : 0.0f;
        a.dominantLevel = levels == Levels::noiseWithReadout ? -20.0f : -100.0f;
    }
}

TEST (ImplPaintSpectrum, PixelCodeDrawsTheGraphicsPixels)
{
    TempHome home;
    auto view = makeQuietView();

    const struct { int width, height; } sizes[] = { { 1600, 130 }, { 600, 90 }, { 1400, 860 }, { 900, 600 } };

    const ThemeCase themes[] = { { "plain dark", 1, 1, 1.0f }, { "gradient", 2, 2, 1.0f }, { "plain light", 5, 5, 1.0f },
                   { "fading into a gradient", 1, 7, 0.4f } };

    const struct
    {
        const char* name;
        Levels levels;
    } states[] = { { "noise", Levels::noise }, { "silence", Levels::silence }, { "full scale", Levels::fullScale },
                   { "noise with its readout", Levels::noiseWithReadout } };

    int partialClips = 0;

    for (const auto size : sizes)
    {
        view->setSize (size.width, size.height);

        for (const auto& theme : themes)
        {
            theme.showOn (*view);

            for (const auto& state : states)
            {
                setLevels (view->analyser, state.levels);

                // The whole view, and a tick's clip: the rows of the lines, the readout's box and
                // a box across the fill's edge, cut from the panel's side.
                const auto panel = view->computeLayout().spectrum;
                juce::RectangleList<int> tick;
                tick.add (view->getSpectrumCurveArea (panel).getSmallestIntegerContainer());
                tick.add (view->getSpectrumReadoutBox (panel).getSmallestIntegerContainer().expanded (3));
                tick.add (juce::Rectangle<int> (37, 23).withCentre (panel.getCentre().toInt()));
                tick.clipTo (panel.getSmallestIntegerContainer().withTrimmedLeft (9));
                partialClips += tick.isEmpty() ? 0 : 1;

                for (const auto& clip : { juce::RectangleList<int>(), tick })
                {
                    // Apart by no more than the renderer's one level of anti-aliasing rounding.
                    const auto differences = PixelDifferences::between (paintView (*view, clip, &nuv::Impl::spectrumPixelCode, false),
                                                                        paintView (*view, clip, &nuv::Impl::spectrumPixelCode, true), 1);
                    EXPECT_EQ (differences.count, 0)
                        << state.name << " in a " << theme.name << " theme at " << size.width << "x" << size.height
                        << (clip.isEmpty() ? ", whole view" : ", a tick's clip") << ": first at "
                        << differences.first.toString() << ", largest channel difference " << differences.largest;
                }
            }
        }
    }

    EXPECT_GT (partialClips, 0);
}
