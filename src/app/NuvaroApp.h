#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SingleInstance;

/** The application object. It builds the window and the view in a fixed order, hands a second
    start over to the running window, and sends every quit request down the window's close path.
*/
class NuvaroApp final : public juce::JUCEApplication
{
public:
    NuvaroApp();
    ~NuvaroApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class Window;

    /** "NÚVARO": the application's name and the window's title. */
    static juce::String getName();

    /** The name of the local channel on which a second start reaches the running instance. */
    static constexpr const char* instanceChannelName = "nuvaro";

private:
    // Holds the user's instance lock and listens for second starts, in place of the framework's
    // machine-wide lock and its hand-over, which is empty on this platform.
    std::unique_ptr<SingleInstance> instanceChannel;
    std::unique_ptr<Window> mainWindow;

    // Collects SIGTERM and SIGHUP on the message thread: woken by the signals' pipe, or asking
    // at intervals where there is none.
    void onTerminationRequest();
    void stopTerminationWatch();
    juce::TimedCallback terminationWatch { [this] { onTerminationRequest(); } };
    int terminationDescriptor = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NuvaroApp)
};
