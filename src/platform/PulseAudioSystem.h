#pragma once

#include "platform/AudioSystem.h"

#include <juce_core/juce_core.h>

namespace platform
{

/** The sound server through libpulse (PipeWire serves the same interface).

    Each enumerator is one connection to the server, whose events run on the thread that uses
    it whenever it waits: for an answer, or for the next captured packet. The default
    sink is the playback device and its description the friendly name; the loopback stream
    records the sink's monitor source, the render stream plays into the sink. Streams are
    pinned to their sink, so a sink that goes away ends the capture instead of sliding it
    onto another device, and the next session picks up whatever is then the default.
*/
class PulseAudioSystem final : public AudioSystem
{
public:
    /** heldMs: how much captured audio the server holds for us while the capture is not
        reading; more than that is lost, and counted.
    */
    explicit PulseAudioSystem (int heldMs = defaultServerBufferMs) : serverBufferMs (heldMs) {}

    Status createEnumerator (std::unique_ptr<DeviceEnumerator>& enumerator) override;

    /** How long a set-up step waits for the server before it counts as failed. */
    static constexpr int setupTimeoutMs = 3000;

    /** The loopback stream's fragment: small, because with the server's default attributes
        a monitor source delivers in bursts of about two seconds; but no smaller than one frame
        of the 60 Hz meter, since each fragment wakes the server and our client.
    */
    static constexpr int fragmentMs = 16;

    /** Enough for a loaded desktop's stall or a moment in a debugger, and only memory: the
        delivery keeps to the fragments above.
    */
    static constexpr int defaultServerBufferMs = 4000;

private:
    const int serverBufferMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulseAudioSystem)
};

} // namespace platform
