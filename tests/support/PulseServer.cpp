/*
 * Starts and stops a private sound server through a shell script and runs command-line tools as
 * child processes to play, generate and inspect audio. The constructor saves the old PULSE_SERVER
 * value and points it at the new server. The destructor stops the server, restores or unsets the
 * variable and removes the folder.
 */
#include "support/PulseServer.h"

#include <cstdlib>

namespace
{

juce::File getScript()
{
    return juce::File (NUVARO_SOURCE_DIR).getChildFile ("scripts/pulse.sh");
}

} // namespace

PulseServer::PulseServer()
{
    // Socket paths are short, so the folder lives right under /tmp.
    folder = juce::File ("/tmp").getNonexistentChildFile ("nuvaro-pulse-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), "", false);
    folder.createDirectory();

    if (const char* previous = std::getenv ("PULSE_SERVER"))
    {
        hadPreviousServer = true;
        previousServer = previous;
    }

    // The printed address is the only sign of success. Any output not starting with unix:,
    // including the empty text of a start that failed, leaves address empty, so isRunning is false
    // and PULSE_SERVER keeps its old value.
    address = run ({ getScript().getFullPathName(), "start", folder.getFullPathName() }, 20000).trim();

    if (! address.startsWith ("unix:"))
        address = {};

    if (address.isNotEmpty())
        setenv ("PULSE_SERVER", address.toRawUTF8(), 1);
}

PulseServer::~PulseServer()
{
    // The server is stopped before its folder is deleted, because the stop command is given that
    // folder.
    stop();

    if (hadPreviousServer)
        setenv ("PULSE_SERVER", previousServer.toRawUTF8(), 1);
    else
        unsetenv ("PULSE_SERVER");

    folder.deleteRecursively();
}

void PulseServer::stop()
{
    run ({ getScript().getFullPathName(), "stop", folder.getFullPathName() });
}

juce::String PulseServer::run (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    // Output is read until the child closes it, and only then is the timeout spent waiting for it
    // to exit. The text is returned whether or not it exited in time.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return output;
}

std::unique_ptr<juce::ChildProcess> PulseServer::play (const juce::File& file) const
{
    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (juce::StringArray { "paplay", file.getFullPathName() }, 0))
        return nullptr;

    return process;
}

bool PulseServer::writeTone (const juce::File& file, double sampleRate, double peak, double seconds, double frequency)
{
    // The rate is cut to a whole number and the peak is written with six decimals. Success is
    // judged only by the file existing afterwards.
    run ({ "sox", "-n", "-r", juce::String ((int) sampleRate), "-c", "2", "-b", "32", "-e", "floating-point",
           file.getFullPathName(), "synth", juce::String (seconds), "sine", juce::String (frequency),
           "vol", juce::String (peak, 6) });
    return file.existsAsFile();
}

double PulseServer::getDefaultSinkRate() const
{
    // "Default Sample Specification" is the server's; the sink's own spec is in its listing.
    const auto sinks = juce::StringArray::fromLines (run ({ "pactl", "list", "short", "sinks" }));
    const auto defaultSink = run ({ "pactl", "get-default-sink" }).trim();

    for (const auto& line : sinks)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");

        if (fields.size() >= 4 && fields[1] == defaultSink)
            return fields[3].fromLastOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("Hz", false, false).getDoubleValue();
    }

    return 0.0;
}

juce::String PulseServer::findModuleIndex (const juce::String& name)
{
    for (const auto& line : juce::StringArray::fromLines (run ({ "pactl", "list", "short", "modules" })))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");

        if (fields.size() >= 2 && fields[1] == name)
            return fields[0];
    }

    return {};
}
