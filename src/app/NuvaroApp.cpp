#include "app/NuvaroApp.h"

#include "app/NuvaroAppWindow.h"
#include "platform/AlsaMessages.h"
#include "platform/DisplayCheck.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/UserFolders.h"
#include "ui/Impl.h"

#include <cstdio>

NuvaroApp::NuvaroApp() = default;

NuvaroApp::~NuvaroApp()
{
    mainWindow.reset();
}

juce::String NuvaroApp::getName()
{
    return juce::String::fromUTF8 (u8"NÚVARO");
}

const juce::String NuvaroApp::getApplicationName()       { return getName(); }
const juce::String NuvaroApp::getApplicationVersion()    { return "1.0.0"; }
// Only one instance runs per user, but the framework's lock would be one for the whole machine
// here: the instance channel keeps it per user instead (see initialise).
bool NuvaroApp::moreThanOneInstanceAllowed()             { return true; }

void NuvaroApp::initialise (const juce::String&)
{
    // First, while nothing else runs: everything after this, ours or a library's, sees one home.
    UserFolders::settleHome();

    // Without a screen nothing could ever be shown; say so, and end before taking the instance
    // lock, so that a later start on a real display is not handed over to this one.
    if (const auto problem = DisplayCheck::findProblem(); problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    AlsaMessages::dropSequencerMessages();

    instanceChannel = std::make_unique<SingleInstance> (instanceChannelName);

    switch (instanceChannel->claim())
    {
        case SingleInstance::Claim::heldElsewhere:
            // Raise the running window and end without one of our own. A holder that never
            // answers (hung, or stopped) leaves the user with nothing on screen: say why.
            if (! SingleInstance::handOver (instanceChannelName, 3000))
            {
                std::fprintf (stderr, "%s\n", juce::String::fromUTF8 (u8"NÚVARO: otro NÚVARO tiene el bloqueo de instancia y no respondió").toRawUTF8());
                setApplicationReturnValue (1);
            }

            instanceChannel.reset();
            quit();
            return;

        case SingleInstance::Claim::acquired:
            instanceChannel->startListening ([] { if (auto* app = getInstance()) app->anotherInstanceStarted ({}); });
            break;

        case SingleInstance::Claim::unavailable:
            // No safe place for the lock: run, as a single instance cannot be kept anyway.
            instanceChannel.reset();
            break;
    }

    auto window = std::make_unique<Window>();
    auto view = std::make_unique<nuv::Impl>();
    auto* viewComponent = view.get();

    window->setView (std::move (view));
    viewComponent->setWindowControl (window.get());
    window->setContentNonOwned (viewComponent, false);
    window->setResizable (true, false);
    window->loadWindowState();

    // Set before the window goes onto the desktop: changed afterwards, the framework replaces the
    // native window it has just made by a second one, and a script looking for the program's
    // window could catch the first on its way out.
    window->setAlwaysOnTop (window->isPinned());
    window->applyWindowMode();
    window->setVisible (true);
    viewComponent->grabKeyboardFocus();

    mainWindow = std::move (window);

    // A logout or a closed terminal ends the program like a quit that needs no answer: the
    // window state is stored and the view's destruction completes a running recording's file
    // (its finishing is left for later, as there may be no time for it).
    platform::TerminationSignals::install();

    // The message loop wakes for a signal; without the pipe it asks ten times a second.
    terminationDescriptor = platform::TerminationSignals::getWakeDescriptor();

    if (terminationDescriptor >= 0)
        juce::LinuxEventLoop::registerFdCallback (terminationDescriptor, [this] (int) { onTerminationRequest(); });
    else
        terminationWatch.startTimer (100);
}

void NuvaroApp::onTerminationRequest()
{
    if (! platform::TerminationSignals::takeRequest())
        return;

    stopTerminationWatch();

    if (mainWindow != nullptr)
        mainWindow->saveStateAndQuit();
    else
        quit();
}

void NuvaroApp::stopTerminationWatch()
{
    terminationWatch.stopTimer();

    if (terminationDescriptor >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (terminationDescriptor);

    terminationDescriptor = -1;
}

void NuvaroApp::shutdown()
{
    stopTerminationWatch();
    instanceChannel.reset();
    mainWindow.reset();
}

void NuvaroApp::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow == nullptr)
        return;

    mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

void NuvaroApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quit();
}
