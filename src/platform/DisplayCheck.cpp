/*
 * Returns an empty string when an X display can be reached, else one message for the user.
 */
#include "platform/DisplayCheck.h"

#include <cstdlib>

juce::String DisplayCheck::findProblem()
{
    const char* display = std::getenv ("DISPLAY");
    const auto prefix = juce::String::fromUTF8 (u8"NÚVARO: ");

    if (display == nullptr || display[0] == 0)
        return prefix + juce::String::fromUTF8 (u8"no hay pantalla (DISPLAY no está definida)");

    // DISPLAY is set but could not be opened; carriage returns and newlines in it become spaces,
    // so the message stays on one line.
    if (juce::Desktop::getInstance().isHeadless())
        return prefix + "no se pudo abrir la pantalla " + juce::String (juce::CharPointer_UTF8 (display)).replaceCharacters ("\r\n", "  ").quoted();

    return {};
}
