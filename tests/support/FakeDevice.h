#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Just enough of an input device for the view's start notification, which asks only for the
    rate. Nothing is opened and nothing runs; a test delivers the device's blocks itself.
*/
class FakeDevice final : public juce::AudioIODevice
{
public:
    /* The rate given here is the only available rate and also the current one, so a caller sees
       the same value whichever of the two it reads. */
    explicit FakeDevice (double r) : juce::AudioIODevice ("fake", "fake"), rate (r) {}

    juce::StringArray getOutputChannelNames() override              { return {}; }
    juce::StringArray getInputChannelNames() override               { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override          { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override             { return { 512 }; }
    int getDefaultBufferSize() override                             { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override                                           {}
    bool isOpen() override                                          { return true; }
    void start (juce::AudioIODeviceCallback*) override              {}
    void stop() override                                            {}
    bool isPlaying() override                                       { return true; }
    juce::String getLastError() override                            { return {}; }
    int getCurrentBufferSizeSamples() override                      { return 512; }
    double getCurrentSampleRate() override                          { return rate; }
    int getCurrentBitDepth() override                               { return 32; }
    juce::BigInteger getActiveOutputChannels() const override       { return {}; }
    /* 3 sets bits 0 and 1, which are the two inputs L and R named above. */
    juce::BigInteger getActiveInputChannels() const override        { return 3; }
    int getOutputLatencyInSamples() override                        { return 0; }
    int getInputLatencyInSamples() override                         { return 0; }

    double rate;
};
