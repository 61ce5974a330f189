#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** Reads a small file of the program's own (settings, window state, the desktop's folder list)
    without ever waiting on something that only looks like one.

    A FIFO, a device or a folder in the file's place is never read, and a file larger than the
    caller allows is not read at all: a start must not hang or stall on a bad file.
*/
struct RegularFile
{
    /** The file's text (decoded as the framework decodes files: UTF-8, or UTF-16 with its byte-order
        mark), or nothing when it is missing, cannot be opened, is not a regular file or holds
        more than maxBytes bytes.
    */
    static std::optional<juce::String> readText (const juce::File& file, size_t maxBytes);

    /** The file's bytes as they stand, on the same terms. */
    static std::optional<std::string> readBytes (const juce::File& file, size_t maxBytes);
};
