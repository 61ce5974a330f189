#pragma once

#include <juce_core/juce_core.h>

/** Reads one of the program's own small JSON files ("ajustes.json", "ventana.json").

    Both hold a few hundred bytes in an object at most two levels deep (the window rectangles are
    arrays inside it). Anything else is treated like a malformed file: a FIFO or device in the
    file's place, a file larger than a settings file could ever be, or a nesting deeper than the
    format needs (which the framework's parser would follow until the stack ran out).
*/
struct JsonFile
{
    static constexpr size_t maxBytes = 64 * 1024;
    static constexpr int maxDepth = 2;

    /** The parsed file, or a void var for a missing, unusable or malformed one. */
    static juce::var read (const juce::File& file);

    /** True when objects and arrays nest deeper than the given depth somewhere in the text
        (brackets inside JSON strings do not count).
    */
    static bool nestsDeeperThan (const juce::String& text, int depth);
};
