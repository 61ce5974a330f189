#pragma once

/** Keeps the ALSA library's sequencer (MIDI) complaints off the terminal.

    The framework's audio device manager opens the ALSA sequencer as it is built, to list MIDI
    devices, and where there is none the library prints an error at every start. The program uses
    no MIDI, so those messages say nothing; every other ALSA message still reaches the terminal
    as the library would print it.
*/
struct AlsaMessages
{
    /** Installs the filter for the rest of the process; call before the device manager is built. */
    static void dropSequencerMessages();
};
