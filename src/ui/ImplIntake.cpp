#include "ui/Impl.h"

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

    if (! view.captureMuted.load())
        view.pushAudio (left, right, frames);

    view.captureInPush.store (0);
}

void Impl::pushAudio (const float* left, const float* right, int frames) noexcept
{
    analyser.pushSamples (left, right, frames);
    recorder.push (left, right, frames);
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

    pushAudio (left, right, numSamples);
}

void Impl::startSource()
{
    JUCE_ASSERT_MESSAGE_THREAD

    loopback.stop();

    if (deviceManagerInitialised)
        deviceManager.removeAudioCallback (this);

    // A capture thread that outlived the stop's wait must not feed the next source.
    muteCapture (*this);

    sourceName.clear();
    sourceError.clear();

    if (settings.source == 0)
    {
        captureMuted.store (false);

        if (loopback.start (&Impl::captureCallback, this))
        {
            analyserRate = loopback.getSampleRate();
            analyser.prepare (analyserRate);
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
        analyserRate = device->getCurrentSampleRate();
        analyser.prepare (analyserRate);
        sourceName = device->getName();
    }
    else if (sourceError.isEmpty())
    {
        sourceError = noInputText;
    }
}

} // namespace nuv
