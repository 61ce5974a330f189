#include "ui/Layout.h"

#include <cmath>

Layout Layout::compute (float width, float height) noexcept
{
    Layout l;
    const auto W = width;
    const auto H = height;

    if (! isBigLook (H))
    {
        l.rec = { 0.0f, 0.0f, 86.0f, H };
        l.showScope = W >= 900.0f;
        l.showVU = W >= 1180.0f;

        auto x0 = 87.0f;

        if (l.showScope)
        {
            l.scope = { 87.0f, 0.0f, 130.0f, H };
            x0 = 218.0f;
        }

        l.loudnessStrip = { x0, 0.0f, 178.0f, H };

        // The spectrum and the waveform share what is left, the waveform taking the odd pixel.
        const auto vuWidth = l.showVU ? 260.0f : 0.0f;
        const auto gaps = l.showVU ? 2.0f : 1.0f;
        const auto s = std::floor ((W - (x0 + 179.0f) - vuWidth - gaps) * 0.5f);

        l.spectrum = { x0 + 179.0f, 0.0f, s, H };
        const auto xs = s + 1.0f + (x0 + 179.0f);

        if (l.showVU)
        {
            l.vu = { xs, 0.0f, 260.0f, H };
            l.waveform = { xs + 261.0f, 0.0f, W - (xs + 261.0f), H };
        }
        else
        {
            l.waveform = { xs, 0.0f, W - xs, H };
        }

        return l;
    }

    const auto e = std::floor (0.4f * H);
    const auto f = std::floor (0.32f * H);
    // The value boxes reach 408 pixels into the loudness panel: below 1360 pixels of width a
    // panel of 0.3 x W would let them run over the scope.
    const auto g = juce::jlimit (minLoudnessPanelWidth, 420.0f, 0.3f * W);

    // The scope is square while it takes at most half of what is left, so the VU keeps room.
    const auto side = juce::jmin (e, std::floor ((W - (g + 89.0f)) * 0.5f));

    l.rec = { 0.0f, 0.0f, 86.0f, e };
    l.loudnessPanel = { 87.0f, 0.0f, g, e };
    l.scope = { g + 88.0f, 0.0f, side, e };
    l.vu = { g + 89.0f + side, 0.0f, W - (g + 89.0f + side), e };
    l.spectrum = { 0.0f, e + 1.0f, W, f };
    l.waveform = { 0.0f, e + f + 2.0f, W, H - e - f - 2.0f };
    return l;
}

float Layout::getRecShortfall (juce::Rectangle<float> rec) noexcept
{
    return juce::jlimit (0.0f, 24.0f, 114.0f - rec.getHeight());
}

juce::Rectangle<float> Layout::getRecButton (juce::Rectangle<float> rec, bool bigLook) noexcept
{
    if (bigLook)
        return { rec.getX() + 12.0f, rec.getY() + 24.0f, 62.0f, 34.0f };

    // In a low strip the button moves up, so that the rows under it clear the small buttons.
    return { rec.getX() + 12.0f, rec.getY() + 22.0f - juce::jmin (16.0f, getRecShortfall (rec)), 62.0f, 32.0f };
}

bool Layout::hasRecSecondRow (juce::Rectangle<float> rec, bool bigLook) noexcept
{
    return getRecRowsBottom (rec, bigLook) <= rec.getBottom() - 22.0f;
}

float Layout::getRecRowsBottom (juce::Rectangle<float> rec, bool bigLook) noexcept
{
    return getRecRowBase (rec, bigLook) + 28.0f;
}

float Layout::getRecRowBase (juce::Rectangle<float> rec, bool bigLook) noexcept
{
    const auto button = getRecButton (rec, bigLook);
    const auto tighter = bigLook ? 0.0f : juce::jlimit (0.0f, 4.0f, getRecShortfall (rec) - 16.0f);
    return button.getBottom() + 6.0f - tighter;
}

juce::Rectangle<float> Layout::getSmallButton (juce::Rectangle<float> rec, int index) noexcept
{
    return { rec.getX() + 8.0f + 24.0f * (float) index, rec.getY() + rec.getHeight() - 26.0f, 22.0f, 20.0f };
}

bool Layout::contains (juce::Rectangle<float> area, juce::Point<float> p) noexcept
{
    return area.getX() <= p.x && p.x < area.getX() + area.getWidth()
        && area.getY() <= p.y && p.y < area.getY() + area.getHeight();
}
