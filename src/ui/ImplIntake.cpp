#include "ui/Impl.h"

#include <cmath>
#include <thread>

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

    loopback.stop();

    if (deviceManagerInitialised)
        deviceManager.removeAudioCallback (this);

    // A capture thread that outlived the stop's wait must not feed the next source, and a rate
    // the old device left for the tick is not the new source's.
    muteCapture (*this);
    pendingRate.exchange (0.0);

    sourceName.clear();
    sourceError.clear();

    if (settings.source == 0)
    {
        captureMuted.store (false);

        if (loopback.start (&Impl::captureCallback, this))
        {
            adoptRate (loopback.getSampleRate());
            sourceName = loopback.getDeviceName();
            return;
        }

        sourceError = loopback.getLastError();

        // The capture thread goes on retrying; the audio input is the one source from now on,
        // until the next source start.
        muteCapture (*this);
    }

    if (! deviceManagerInitialised)
    {
        const auto error = deviceManager.initialiseWithDefaultDevices (2, 0);
        deviceManagerInitialised = true;

        // The framework's texts are English and written for developers ("no channels"); the
        // user reads that no audio input could be opened.
        if (error.isNotEmpty())
            sourceError = noInputText;
    }

    deviceManager.addAudioCallback (this);

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        adoptRate (device->getCurrentSampleRate());
        sourceName = device->getName();
    }
    else if (sourceError.isEmpty())
    {
        sourceError = noInputText;
    }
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

        // The input dialog may have opened another device.
        if (auto* device = deviceManagerInitialised ? deviceManager.getCurrentAudioDevice() : nullptr)
            sourceName = device->getName();
    }

    // A muted capture is not the source; what it does is not the view's concern.
    const bool captureIsSource = ! captureMuted.load();

    if (loopback.takeNewSession() && captureIsSource)
    {
        // Re-preparing for the same rate would throw away the loudness measured so far.
        const auto sessionRate = loopback.getSampleRate();

        if (std::abs (sessionRate - analyserRate) > 1.0)
            adoptRate (sessionRate);

        sourceName = loopback.getDeviceName();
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

} // namespace nuv
