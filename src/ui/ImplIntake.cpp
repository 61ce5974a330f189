#include "ui/Impl.h"

#include <cmath>
#include <thread>
#include <utility>

namespace nuv
{

namespace
{

const char* const noInputText = "No hay entrada de audio";

/** From here on the capture thread delivers nothing; returns once a block it was already
    pushing has gone through, so another producer may start at once.
*/
void muteCapture (Impl& view)
{
    // Both sides use sequentially consistent operations: either the capture thread sees the
    // mute before it pushes, or this sees it inside the push and waits the push out.
    view.captureMuted.store (true);

    while (view.captureInPush.load() != 0)
        std::this_thread::yield();
}

} // namespace

void Impl::captureCallback (void* user, const float* left, const float* right, int frames)
{
    auto& view = *static_cast<Impl*> (user);

    view.captureInPush.store (1);

    // Taken even while muted, so that no later recording counts them.
    const auto lost = view.loopback.takeLostFrames();

    if (! view.captureMuted.load())
        view.pushAudio (left, right, frames, view.loopback.getDeliveringRate(), lost);

    view.captureInPush.store (0);
}

void Impl::pushAudio (const float* left, const float* right, int frames) noexcept
{
    pushAudio (left, right, frames, intakeRate.load());
}

void Impl::pushAudio (const float* left, const float* right, int frames, double blockRate,
                      juce::int64 lostBefore) noexcept
{
    analyser.pushSamples (left, right, frames);
    blocksArrived.fetch_add (1, std::memory_order_relaxed);

    // The recording started at the adopted rate, and the tick ends it before it adopts another,
    // so this one comparison keeps every frame of a new rate out of it.
    if (std::abs (blockRate - intakeRate.load()) <= 1.0)
    {
        recorder.addLostFrames (lostBefore);
        recorder.push (left, right, frames);
    }
}

void Impl::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                             float* const* outputChannelData, int numOutputChannels,
                                             int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Nothing is ever played through the device.
    for (int i = 0; i < numOutputChannels; ++i)
        if (outputChannelData[i] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);

    if (numInputChannels < 1 || inputChannelData[0] == nullptr)
        return;

    const float* left = inputChannelData[0];
    const float* right = numInputChannels >= 2 && inputChannelData[1] != nullptr ? inputChannelData[1] : left;

    pushAudio (left, right, numSamples, deviceRate.load());
}

void Impl::startSource()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The next source may deliver at another rate, and the raw recording would splice two
    // sources with a gap between them.
    endRecording ("Se cambio la fuente de audio");

    sourceName.clear();
    sourceError.clear();

    runSourceJob ([this, source = settings.source] { return runSourceStart (source); });
}

void Impl::runSourceJob (std::function<SourceOutcome()> job)
{
    JUCE_ASSERT_MESSAGE_THREAD

    sourceStarting = true;
    const auto generation = ++sourceGeneration;

    // The job may use the view itself: the destructor waits for it. What it found comes back
    // through the message loop, to a view that may be gone by then.
    sourceThread.addJob ([this, job = std::move (job), generation, weak = juce::WeakReference<Impl> (this)]
                         {
                             auto outcome = job();
                             outcome.generation = generation;

                             juce::MessageManager::callAsync ([weak, outcome]
                                                              {
                                                                  if (auto* v = weak.get())
                                                                      v->applySourceOutcome (outcome);
                                                              });
                         });
}

void Impl::applySourceOutcome (const SourceOutcome& outcome)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A later job is under way; its outcome is the one that holds.
    if (outcome.generation != sourceGeneration)
        return;

    sourceStarting = false;
    sourceName = outcome.name;
    sourceError = outcome.error;

    if (outcome.rate > 0.0)
        adoptRate (outcome.rate);

    if (std::exchange (inputDialogAfterStart, false))
        showAudioInputDialog();
}

Impl::SourceOutcome Impl::runSourceStart (int source)
{
    SourceOutcome outcome;

    loopback.stop();

    // A session the stopped thread began is not the next source's.
    loopback.takeNewSession();

    if (deviceManagerInitialised)
        deviceManager.removeAudioCallback (this);

    // A capture thread that outlived the stop's wait must not feed the next source, and a rate
    // the old device left for the tick is not the new source's.
    muteCapture (*this);
    pendingRate.exchange (0.0);

    if (source == 0)
    {
        captureMuted.store (false);

        if (loopback.start (&Impl::captureCallback, this))
        {
            // The input device is closed, not only unheard, while it is not the source.
            if (deviceManagerInitialised)
                deviceManager.closeAudioDevice();

            outcome.rate = loopback.getSampleRate();
            outcome.name = loopback.getDeviceName();
            return outcome;
        }

        outcome.error = loopback.getLastError();

        // The capture thread goes on retrying; the audio input stands in for it until it
        // captures (the tick then hands the source back to it).
        muteCapture (*this);
    }

    // A manager that never opened a device (it was first asked before the sound server ran)
    // looks for the default devices again; one that did reopens the device it had.
    const bool neverOpened = deviceManager.getAudioDeviceSetup().inputDeviceName.isEmpty();

    if (! deviceManagerInitialised || (deviceManager.getCurrentAudioDevice() == nullptr && neverOpened))
    {
        const auto error = deviceManager.initialiseWithDefaultDevices (2, 0);

        // The framework's texts are English and written for developers ("no channels"); the
        // user reads that no audio input could be opened. A later look that finds none again
        // leaves the capture's text, which says more, in place.
        if (error.isNotEmpty() && (! deviceManagerInitialised || outcome.error.isEmpty()))
            outcome.error = noInputText;

        deviceManagerInitialised = true;
    }
    else if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // Closed while the PC's output ran: the device as the input dialog last set it up.
        deviceManager.restartLastAudioDevice();
    }

    deviceManager.addAudioCallback (this);

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        outcome.rate = device->getCurrentSampleRate();
        outcome.name = device->getName();
    }
    else if (outcome.error.isEmpty())
    {
        outcome.error = noInputText;
    }

    return outcome;
}

Impl::SourceOutcome Impl::runCaptureTakeover()
{
    if (deviceManagerInitialised)
    {
        deviceManager.removeAudioCallback (this);
        deviceManager.closeAudioDevice();
    }

    // The input has stopped delivering: the capture is the one producer from here on.
    pendingRate.exchange (0.0);
    captureMuted.store (false);

    SourceOutcome outcome;
    outcome.rate = loopback.getSampleRate();
    outcome.name = loopback.getDeviceName();
    return outcome;
}

void Impl::adoptRate (double rate)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Ended before the intake takes the new rate, so that no block of it is recorded.
    if (recorder.recording.load() && std::abs (rate - recorder.sampleRate) > 1.0)
        endRecording (describeRateChange (rate));

    analyserRate = rate;
    intakeRate.store (rate);
    analyser.prepare (rate);
}

juce::String Impl::describeRateChange (double rate)
{
    return "La frecuencia de la fuente cambio a " + juce::String (juce::roundToInt (rate)) + " Hz";
}

void Impl::followSource()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Two device starts between ticks leave only the second rate here: one preparation.
    const auto rate = pendingRate.exchange (0.0);

    if (rate > 0.0)
    {
        adoptRate (rate);

        // The input dialog may have opened another device. While a source job runs, the device
        // manager is the source thread's.
        if (auto* device = ! sourceStarting && deviceManagerInitialised ? deviceManager.getCurrentAudioDevice() : nullptr)
            sourceName = device->getName();
    }

    // A muted capture is not the source; what it does is not the view's concern.
    const bool captureIsSource = ! captureMuted.load();

    // While a source job runs, its outcome says which source runs; a session begun meanwhile
    // waits for the next tick after it.
    if (! sourceStarting)
    {
        if (captureIsSource)
        {
            if (loopback.takeNewSession())
            {
                // Re-preparing for the same rate would throw away the loudness measured so far.
                const auto sessionRate = loopback.getSampleRate();

                if (std::abs (sessionRate - analyserRate) > 1.0)
                    adoptRate (sessionRate);

                sourceName = loopback.getDeviceName();
            }
        }
        else if (settings.source == 0 && loopback.takeNewSession())
        {
            // The PC's output is the chosen source and its capture now runs: the input that
            // stood in for it was the recording's source, if it delivered at all.
            if (sourceName.isNotEmpty())
                endRecording ("Se cambio la fuente de audio");

            runSourceJob ([this] { return runCaptureTakeover(); });
        }
    }

    double gapSeconds = 0.0;
    const int gaps = loopback.takeGaps (gapSeconds);

    // The recording goes on over a gap at the same rate, without filling it: the file holds
    // only what was played, and the result says what is missing.
    if (gaps > 0 && captureIsSource && recorder.recording.load())
    {
        recorder.losses.gaps += gaps;
        recorder.losses.gapSeconds += gapSeconds;
    }
}

void Impl::followAudioArrival (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto now = juce::Time::getMillisecondCounter();

    // Counted by the producer rather than read off the FIFO, so that a block that lands after
    // this look is seen at the next tick instead of being drained unseen.
    if (const auto arrived = blocksArrived.load (std::memory_order_relaxed); arrived != blocksSeen)
    {
        blocksSeen = arrived;
        lastAudioMs = now;
        audioMissing = false;
        return;
    }

    if (! isBeforeExpiry (lastAudioMs + audioMissingMs, now))
        audioMissing = true;

    // A source that went away (a server killed or hung, a device pulled) sends nothing at all:
    // the meters then fall as they would in silence, rather than hold the last sound's values
    // as if it still played.
    if (audioMissing)
        analyser.processSilence (juce::roundToInt (seconds * analyserRate));
}

} // namespace nuv
