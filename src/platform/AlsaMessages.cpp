/*
 * Replaces the ALSA library's error handler, process-wide, with one that writes each message to
 * stderr but drops those raised from source files whose base name begins with "seq";
 * dropSequencerMessages installs it.
 */
#include "platform/AlsaMessages.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
    // A message from one of the library's sequencer sources (seq.c, seq_hw.c, ...).
    bool isSequencerMessage (const char* sourceFile) noexcept
    {
        if (sourceFile == nullptr)
            return false;

        // Only the part after the last slash is compared, so a path such as
        // "alsa-lib/src/seq/seq_hw.c" still matches.
        const auto* slash = std::strrchr (sourceFile, '/');
        const auto* name = slash != nullptr ? slash + 1 : sourceFile;
        return std::strncmp (name, "seq", 3) == 0;
    }

    // The library's own default handler, but for the sequencer's messages.
    void printUnlessSequencer (const char* file, int line, const char* function, int err, const char* format, ...)
    {
        if (isSequencerMessage (file))
            return;

        va_list arguments;
        va_start (arguments, format);
        std::fprintf (stderr, "ALSA lib %s:%i:(%s) ", file != nullptr ? file : "", line, function != nullptr ? function : "");
        std::vfprintf (stderr, format, arguments);

        // A non-zero err adds the library's text for that code after the message.
        if (err != 0)
            std::fprintf (stderr, ": %s", snd_strerror (err));

        std::fputc ('\n', stderr);
        va_end (arguments);
    }
}

void AlsaMessages::dropSequencerMessages()
{
    snd_lib_error_set_handler (&printUnlessSequencer);
}
