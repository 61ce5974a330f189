#pragma once

#include <juce_core/juce_core.h>

/** The per-user data folder, <Documents>/TELVANE/NUVARO (<home>/TELVANE/NUVARO when the desktop
    names no Documents folder that can be made), where "ajustes.json" and "ventana.json" live.
    Which folder is decided once per run, at the first call; every call creates it when it is
    missing, so a folder deleted while the program runs comes back at the next write.
*/
juce::File getDataFolder();

/** The user's persistent choices, kept in "ajustes.json" in the data folder.

    A plain record: the view holds one by value, reads the file into it once and writes the whole
    record back after each change the user makes. Message thread only.
*/
struct Settings
{
    static constexpr int lastThemeIndex = 7;

    int theme = 1;                  // index into the theme table, 0..lastThemeIndex after load
    int source = 0;                 // 0 = the PC's output, anything else = the audio input
    bool normalize = true;          // automatic volume after a recording
    bool onlyUp = true;             // the automatic volume only raises
    double target = -14.0;          // LUFS the automatic volume aims at
    bool wav = true;
    bool mp3 = true;
    bool keepOriginal = true;       // keep the raw recording in "Originales"
    double meterTarget = -14.0;     // LUFS of the target line in the loudness history
    juce::String folder;            // chosen recordings folder; empty = the default one

    /** Reads "ajustes.json". Missing keys keep their values; a missing or malformed file, or one
        whose root is not an object, changes nothing. A loudness that is no finite value from
        -70 to 0 LUFS, and a folder that is not a full path, keep their values too.
    */
    void load();

    /** Writes all ten keys to "ajustes.json" (UTF-8, no byte-order mark, CRLF) through a temporary
        file that replaces the old one. Returns false when the file could not be written; the
        record keeps its values either way.
    */
    bool save() const;

    /** The chosen folder, or <Music>/NUVARO Grabaciones, the Music folder decided once per run.
        Never creates it.
    */
    juce::File getRecordingsFolder() const;

    static juce::File getSettingsFile();
};
