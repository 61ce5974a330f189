#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Every test process gets the framework initialised once: the message manager exists, and
// components can paint into a juce::Image without a display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
