#pragma once

#include <juce_core/juce_core.h>

/** Says why a write to disk failed, in the words the program shows its user. */
struct WriteFailure
{
    /** The cause behind the system's own text for a failed write (the framework's streams keep
        only that text): Spanish for the causes a user meets and can act on (a full disk or quota,
        a file too large for the disk's format, no permission, a read-only disk, a failing disk),
        the system's text as it stands for anything rarer.
    */
    static juce::String describe (const juce::String& systemText);
};
