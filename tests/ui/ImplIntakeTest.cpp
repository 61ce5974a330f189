#include "ui/Impl.h"
#include "support/MessagePump.h"
#include "support/NoSoundServer.h"
#include "support/PulseServer.h"
#include "support/TempHome.h"

#include <cmath>
#include <cstdlib>

namespace
{

struct Drained
{
    std::vector<float> left, right;
};

Drained drainFifo (Analyser& analyser)
{
    Drained d;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    analyser.fifo->prepareToRead (analyser.fifo->getNumReady(), start1, size1, start2, size2);

    for (auto [start, size] : { std::pair<int, int> { start1, size1 }, { start2, size2 } })
    {
        d.left.insert (d.left.end(), analyser.fifoL.begin() + start, analyser.fifoL.begin() + start + size);
        d.right.insert (d.right.end(), analyser.fifoR.begin() + start, analyser.fifoR.begin() + start + size);
    }

    analyser.fifo->finishedRead (size1 + size2);
    return d;
}

void chooseSource (int source)
{
    Settings stored;
    stored.source = source;
    ASSERT_TRUE (stored.save());
}

float toneLevelDb (float peak)
{
    return 20.0f * std::log10 (peak);
}

} // namespace

using ImplIntake = TempHomeTest;
using ImplIntakePulse = TempHomeTest;

TEST_F (ImplIntake, DeviceBlocksReachTheFifoAndOutputsAreAlwaysSilenced)
{
    NoSoundServer noServer;
    chooseSource (1);
    nuv::Impl view;
    view.stopTimer();

    float a[3] = { 0.1f, 0.2f, 0.3f };
    float b[3] = { -0.1f, -0.2f, -0.3f };
    const std::vector<float> av (a, a + 3), bv (b, b + 3), none;

    struct Case
    {
        const char* name;
        std::vector<const float*> inputs;
        std::vector<float> left, right;
    };

    const Case cases[] = {
        { "stereo", { a, b }, av, bv },
        { "mono on both sides", { a }, av, av },
        { "a missing second channel repeats the first", { a, nullptr }, av, av },
        { "channels past the second are ignored", { a, b, a }, av, bv },
        { "no input channel pushes nothing", {}, none, none },
        { "a missing first channel pushes nothing", { nullptr, b }, none, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float out0[3] = { 9, 9, 9 }, out1[3] = { 9, 9, 9 };
        float* outputs[3] = { out0, nullptr, out1 };

        view.audioDeviceIOCallbackWithContext (c.inputs.data(), (int) c.inputs.size(), outputs, 3, 3, {});

        EXPECT_EQ (std::vector<float> (out0, out0 + 3), std::vector<float> (3, 0.0f));
        EXPECT_EQ (std::vector<float> (out1, out1 + 3), std::vector<float> (3, 0.0f));

        const auto drained = drainFifo (view.analyser);
        EXPECT_EQ (drained.left, c.left);
        EXPECT_EQ (drained.right, c.right);
    }
}

TEST_F (ImplIntake, AudioInputWithoutADeviceSaysSoAndTheManagerIsInitialisedOnce)
{
    NoSoundServer noServer;
    chooseSource (1);
    nuv::Impl view;

    // The device manager's own text at the first start is the framework's English ("no
    // channels"); the user reads the program's.
    EXPECT_TRUE (view.deviceManagerInitialised);
    EXPECT_EQ (view.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (view.sourceName.isEmpty());
    EXPECT_EQ (view.sourceError, "No hay entrada de audio");

    // The manager is not initialised again, so its text is not repeated.
    view.startSource();
    EXPECT_EQ (view.sourceError, "No hay entrada de audio");
    EXPECT_TRUE (view.sourceName.isEmpty());

    // The audio input was chosen: the capture never ran.
    EXPECT_TRUE (view.loopback.getDeviceName().isEmpty());
    EXPECT_TRUE (view.loopback.getLastError().isEmpty());
}

TEST_F (ImplIntake, PcOutputWithoutAServerFallsBackToTheInput)
{
    NoSoundServer noServer;
    const auto before = juce::Time::getMillisecondCounterHiRes();
    nuv::Impl view;

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1500.0);   // the failure ends the wait
    EXPECT_EQ (view.loopback.getLastError(), "No se pudo abrir el audio de Windows");
    EXPECT_TRUE (view.deviceManagerInitialised);
    EXPECT_TRUE (view.sourceError.isNotEmpty());
    EXPECT_EQ (view.analyserRate, 48000.0);
}

TEST_F (ImplIntakePulse, PcOutputOpensNoInputAndTheAnalyserFollowsATone)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());
    const double rate = server.getDefaultSinkRate();

    nuv::Impl view;
    EXPECT_EQ (view.sourceName, "Salida_de_prueba");
    EXPECT_EQ (view.sourceError, "");
    EXPECT_EQ (view.analyserRate, rate);
    EXPECT_EQ (view.analyser.sampleRate, rate);
    EXPECT_FALSE (view.deviceManagerInitialised);
    EXPECT_EQ (view.deviceManager.getCurrentAudioDevice(), nullptr);

    const auto tone = server.getFolder().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.5, 4.0));
    auto player = server.play (tone);
    ASSERT_NE (player, nullptr);

    // Peaks at once, momentary loudness once its 400 ms window is full of the tone.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.analyser.peakL > -7.0f; }, 6000));
    pumpMessagesFor (1000);

    // A tick that finds no new block lets the peak fall by one step, so take the highest.
    float peakL = -100.0f, peakR = -100.0f;
    pumpMessagesUntil ([&]
                       {
                           peakL = std::max (peakL, view.analyser.peakL);
                           peakR = std::max (peakR, view.analyser.peakR);
                           return false;
                       },
                       300);

    EXPECT_NEAR (peakL, toneLevelDb (0.5f), 0.1);
    EXPECT_NEAR (peakR, toneLevelDb (0.5f), 0.1);
    // Both channels at 0.5 peak: mean squares 0.125 each; K-weighting adds 0.691 dB at 1 kHz.
    EXPECT_NEAR (view.analyser.momentary, -0.691 + 0.691 + 10.0 * std::log10 (0.25), 0.2);
    EXPECT_NEAR (view.analyser.correlation, 1.0, 0.01);

    player->kill();
}

TEST_F (ImplIntakePulse, WithoutAnOutputTheInputDeliversAloneUntilTheNextSourceStart)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());

    // No sink at all, and a silent default source for the audio input to open.
    PulseServer::run ({ "pactl", "unload-module", PulseServer::findModuleIndex ("module-always-sink") });
    PulseServer::run ({ "pactl", "unload-module", PulseServer::findModuleIndex ("module-null-sink") });
    PulseServer::run ({ "pactl", "load-module", "module-null-source", "source_name=entrada" });
    PulseServer::run ({ "pactl", "set-default-source", "entrada" });

    nuv::Impl view;
    EXPECT_EQ (view.sourceError, "No hay una salida de audio activa");
    ASSERT_TRUE (view.deviceManagerInitialised);
    auto* device = view.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (view.sourceName, device->getName());
    EXPECT_EQ (view.analyserRate, device->getCurrentSampleRate());

    // An output appears: the capture thread, still retrying, starts capturing it. Its blocks
    // must not join the input's in the analyser.
    PulseServer::run ({ "pactl", "load-module", "module-null-sink", "sink_name=otra",
                        "sink_properties=device.description=Otra_salida" });
    PulseServer::run ({ "pactl", "set-default-sink", "otra" });
    PulseServer::run ({ "pactl", "set-default-source", "entrada" });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.loopback.getDeviceName() == "Otra_salida"; }, 4000));

    const double rate = server.getDefaultSinkRate();
    const auto tone = server.getFolder().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.5, 8.0));
    auto player = server.play (tone);
    ASSERT_NE (player, nullptr);

    float loudest = -100.0f;
    pumpMessagesUntil ([&]
                       {
                           loudest = std::max (loudest, view.analyser.peakL);
                           return false;
                       },
                       3000);
    EXPECT_LT (loudest, -60.0f);

    // The next source start hands the analyser to the capture, and only to it.
    view.startSource();
    EXPECT_EQ (view.sourceName, "Otra_salida");
    EXPECT_EQ (view.sourceError, "");
    EXPECT_EQ (view.analyserRate, rate);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return view.analyser.peakL > -7.0f; }, 4000));

    player->kill();
}
