#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

/** Sets an environment variable for the length of a scope and puts the old value back after. */
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* old = std::getenv (variableName))
            previous = std::string (old);

        ::setenv (variableName, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedVariable)
};
