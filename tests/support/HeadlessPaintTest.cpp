#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The view's painting is tested by drawing into an image; that must work without a display,
// including text in the framework's default monospaced font.
TEST (HeadlessPaint, DrawsShapesAndMonospacedTextIntoAnImage)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);

    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0d0b1a));
        g.setColour (juce::Colours::white);
        g.setFont (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::bold));
        g.drawText ("-23.0 LUFS", 0, 0, 200, 40, juce::Justification::centred);
    }

    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++lit;

    EXPECT_GT (lit, 50);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff0d0b1a));
}
