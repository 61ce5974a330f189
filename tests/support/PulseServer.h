#pragma once

#include <juce_core/juce_core.h>

/** A private PulseAudio server for the length of a test (scripts/pulse.sh), with a null sink
    "nuvaro_null" as its default. While it lives, PULSE_SERVER points at it, so that the
    program's own connections and the command-line tools all reach it and nothing else.
*/
class PulseServer
{
public:
    PulseServer();
    ~PulseServer();

    bool isRunning() const noexcept             { return address.isNotEmpty(); }
    const juce::String& getAddress() const       { return address; }

    /** Stops the server early; the test goes on without one. */
    void stop();

    /** Runs a command (pactl, paplay, sox...) against the server and returns its output. */
    static juce::String run (const juce::StringArray& command, int timeoutMs = 10000);

    /** Plays a file into the default sink, in the background, until the process ends. */
    std::unique_ptr<juce::ChildProcess> play (const juce::File& file) const;

    /** A 1 kHz sine of the given peak level, stereo, 32-bit float, at the given rate. */
    static bool writeTone (const juce::File& file, double sampleRate, double peak, double seconds,
                           double frequency = 1000.0);

    /** The index of a loaded module, by its name, or empty. */
    static juce::String findModuleIndex (const juce::String& name);

    /** The default sink's sample rate, as the server reports it. */
    double getDefaultSinkRate() const;

    juce::File getFolder() const                { return folder; }

private:
    juce::File folder;
    juce::String address;
    juce::String previousServer;
    bool hadPreviousServer = false;

    JUCE_DECLARE_NON_COPYABLE (PulseServer)
};
