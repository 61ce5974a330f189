#include "app/NuvaroApp.h"

class NuvaroApp::Window final : public juce::DocumentWindow
{
public:
    Window()
        : juce::DocumentWindow ("N\xc3\x9aVARO", juce::Colour (0xff0d0b1a), juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setSize (1600, 130);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

const juce::String NuvaroApp::getApplicationName()    { return juce::String::fromUTF8 ("N\xc3\x9aVARO"); }
const juce::String NuvaroApp::getApplicationVersion() { return "1.0.0"; }
bool NuvaroApp::moreThanOneInstanceAllowed()          { return false; }

void NuvaroApp::initialise (const juce::String&)
{
    window = std::make_unique<Window>();
}

void NuvaroApp::shutdown()
{
    window = nullptr;
}

void NuvaroApp::systemRequestedQuit()
{
    quit();
}

void NuvaroApp::anotherInstanceStarted (const juce::String&)
{
}
