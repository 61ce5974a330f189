#include "app/NuvaroApp.h"
#include "platform/SingleInstance.h"

JUCE_CREATE_APPLICATION_DEFINE (NuvaroApp)

int main (int argc, char* argv[])
{
    // A second start hands over to the running instance and ends before it builds anything.
    // Should no instance answer, the framework's own lock still keeps a second one from running.
    if (SingleInstance::notifyRunningInstance (NuvaroApp::instanceChannelName))
        return 0;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
