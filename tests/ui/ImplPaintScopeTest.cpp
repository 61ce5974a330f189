#include "ui/Impl.h"
#include "support/PixelDifferences.h"
#include "support/QuietView.h"
#include "support/TempHome.h"

#include <random>

// The scope's dots are drawn by our own pixel code into a canvas of their own. The frame must come
// out as the Graphics draws the same dots call by call, in both looks, in dark and light themes
// and their fade, whatever the sound, over the whole view and inside a tick's clip.
namespace
{
    enum class Sound { silence, pink, fullScale, mono };

    /** The scope's buffer and correlation as the analyser leaves them after some sound. */
    void setScope (Analyser& a, Sound sound)
    {
        const juce::ScopedLock sl (a.lock);
        std::mt19937 random (17);
        std::normal_distribution<float> noise (0.0f, 0.25f);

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
    }

    /** The view painted into a fresh image, inside clip when it is not empty, the dots drawn by
        the pixel code or by the Graphics.
    */
    juce::Image paintView (nuv::Impl& view, const juce::RectangleList<int>& clip, bool pixelCode)
    {
        view.scopePixelCode = pixelCode;
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);

        if (clip.isEmpty())
        {
            juce::Graphics g (image);
            view.paint (g);
        }
        else
        {
            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, clip);
            juce::Graphics g (context);
            view.paint (g);
        }

        view.scopePixelCode = true;
        return image;
    }
}

TEST (ImplPaintScope, PixelCodeDrawsTheGraphicsPixels)
{
    TempHome home;
    auto view = makeQuietView();

    // The smallest strip with a scope, where the correlation's mark reaches the dots' square.
    const struct { int width, height; } sizes[] = { { 900, 90 }, { 1600, 130 }, { 1400, 860 }, { 900, 600 } };

    const struct
    {
        const char* name;
        int from, to;
        float fade;
    } themes[] = { { "dark", 1, 1, 1.0f }, { "light", 5, 5, 1.0f }, { "fading from dark to light", 1, 5, 0.4f } };

    const struct
    {
        const char* name;
        Sound sound;
    } sounds[] = { { "silence", Sound::silence }, { "pink noise", Sound::pink }, { "full scale", Sound::fullScale },
                   { "mono", Sound::mono } };

    int partialClips = 0;

    for (const auto size : sizes)
    {
        view->setSize (size.width, size.height);

        for (const auto& theme : themes)
        {
            view->previousTheme = theme.from;
            view->currentTheme = theme.to;
            view->themeFade = theme.fade;

            for (const auto& sound : sounds)
            {
                setScope (view->analyser, sound.sound);

                // The whole view, and a tick's clip: the dots' cloud and the correlation's mark as
                // the tick asks for them, and a box across the dots' square's corner.
                const auto layout = view->computeLayout();
                ASSERT_TRUE (layout.showScope);
                const auto areas = view->getLiveAreas (layout);
                juce::RectangleList<int> tick;
                tick.add (areas[nuv::Impl::liveScopeCloud].getSmallestIntegerContainer());
                tick.add (areas[nuv::Impl::liveScopeBar].getSmallestIntegerContainer());
                tick.add (juce::Rectangle<int> (31, 17).withCentre (view->getScopePixelArea (layout).getTopLeft()));
                partialClips += tick.isEmpty() ? 0 : 1;

                for (const auto& clip : { juce::RectangleList<int>(), tick })
                {
                    const auto differences = PixelDifferences::between (paintView (*view, clip, false),
                                                                        paintView (*view, clip, true), 0);
                    EXPECT_EQ (differences.count, 0)
                        << sound.name << " in a " << theme.name << " theme at " << size.width << "x" << size.height
                        << (clip.isEmpty() ? ", whole view" : ", a tick's clip") << ": first at "
                        << differences.first.toString() << ", largest channel difference " << differences.largest;
                }
            }
        }
    }

    EXPECT_GT (partialClips, 0);
}
