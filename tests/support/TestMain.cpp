#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Every test process gets the framework initialised once: the message manager exists, and
// components can paint into a juce::Image without a display.
int main (int argc, char** argv)
{
    // Without DISPLAY the framework tries ":0", which may be another test's private server that
    // goes away while this process still holds a connection to it, and that ends the process.
    // Tests that need a display set their own before the framework first talks to X.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        ::setenv ("DISPLAY", ":9999", 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
