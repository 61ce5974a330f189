#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: owns the main window. */
class NuvaroApp final : public juce::JUCEApplication
{
public:
    NuvaroApp() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    class Window;

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
