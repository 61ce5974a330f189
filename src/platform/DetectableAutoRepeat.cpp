// The setting belongs to a connection, so it has to be made on the framework's own; that is
// reached as the framework's modules that work with X (XEmbed, OpenGL) reach it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DetectableAutoRepeat.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool DetectableAutoRepeat::enable()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    Bool supported = False;
    return XkbSetDetectableAutoRepeat (windowSystem->getDisplay(), True, &supported) && supported;
}
