#pragma once

#include "ui/Impl.h"

/** The view painted into a fresh ARGB image as a window paints it: inside clip, or the whole view
    where clip is empty. One of the view's switches between two ways of drawing the same picture
    (our pixel code or the Graphics) is set to drawnByPixels for this paint only.
*/
inline juce::Image paintView (nuv::Impl& view, const juce::RectangleList<int>& clip, bool nuv::Impl::*pixelCodeSwitch,
                              bool drawnByPixels)
{
    const auto before = view.*pixelCodeSwitch;
    view.*pixelCodeSwitch = drawnByPixels;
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

    view.*pixelCodeSwitch = before;
    return image;
}

/** A theme for a comparison of two drawings: the fade from one table theme towards another, and
    how far it has gone (1 for the second theme alone).
*/
struct ThemeCase
{
    const char* name;
    int from, to;
    float fade;

    void showOn (nuv::Impl& view) const
    {
        view.previousTheme = from;
        view.currentTheme = to;
        view.themeFade = fade;
    }
};
