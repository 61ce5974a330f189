#pragma once

#include <juce_core/juce_core.h>

/** A read-only hold on a file by the file itself, not by its name.

    A file that is deleted while open lives on, nameless, until its last descriptor closes: the
    hold tells when the path no longer names the file, and copies out what it holds while there
    is still time.
*/
class HeldFile final
{
public:
    /** Opens the file at path; nothing is held when that fails. */
    explicit HeldFile (const juce::File& path);
    ~HeldFile();

    bool isHeld() const noexcept    { return fd >= 0; }

    /** Whether path names the held file; false when nothing is held. */
    bool isNamedBy (const juce::File& path) const;

    /** Writes the first numBytes bytes of the held file into a new file at path, which must not
        exist. True when all of them were written; otherwise nothing is left at path.
    */
    bool copyTo (const juce::File& path, juce::int64 numBytes) const;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldFile)
};
