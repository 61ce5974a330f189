#pragma once

#include <juce_core/juce_core.h>

/** Reads one of the program's own small JSON files ("ajustes.json", "ventana.json").

    Both hold a few hundred bytes in an object at most two levels deep (the window rectangles are
    arrays inside it). Anything else is treated like a malformed file: a FIFO or device in the
    file's place, a file larger than a settings file could ever be, or a text that would take the
    framework's parser deeper than the format needs (it follows the nesting until the stack runs
    out).
*/
struct JsonFile
{
    static constexpr size_t maxBytes = 64 * 1024;
    static constexpr int maxDepth = 2;

    /** The parsed file, or a void var for a missing, unusable or malformed one. */
    static juce::var read (const juce::File& file);

    /** True when the framework's parser can read the text without nesting objects and arrays
        deeper than the given depth. It judges the text as that parser reads it: up to the end of
        the root value, with strings in double or single quotes.
    */
    static bool parserStaysWithin (const juce::String& text, int depth);
};
