#include "ui/Impl.h"
#include "support/ScriptedAudioSystem.h"
#include "recording/AudioFiles.h"
#include "support/FakeDevice.h"
#include "support/MessagePump.h"
#include "support/NoSoundServer.h"
#include "support/PulseServer.h"
#include "support/TempHome.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

/** Runs the message loop until the view's source start has come back from the source thread. */
bool sourceStarted (nuv::Impl& view)
{
    return pumpMessagesUntil ([&] { return ! view.sourceStarting; }, 20000);
}

/** Runs the message loop until the PC's output capture is the view's source. On a busy machine
    its thread may report itself started only after the start's wait, and then take over from
    the input that stood in for it, which the tick's part of the intake does.
*/
bool captureIsTheSource (nuv::Impl& view)
{
    return pumpMessagesUntil ([&]
                              {
                                  view.followSource();
                                  return ! view.sourceStarting && ! view.captureMuted.load() && view.sourceName.isNotEmpty();
                              },
                              20000);
}

float toneLevelDb (float peak)
{
    return 20.0f * std::log10 (peak);
}

platform::ScriptedAudioSystem::Packet constantPacket (int frames, float value)
{
    const std::vector<float> channel ((size_t) frames, value);
    return platform::ScriptedAudioSystem::makeFloatPacket ({ channel, channel });
}

/** A 1 kHz sine at 48000 Hz, the same on both channels. */
platform::ScriptedAudioSystem::Packet sinePacket (int frames, float peak)
{
    std::vector<float> channel ((size_t) frames);

    for (size_t i = 0; i < channel.size(); ++i)
        channel[i] = peak * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / 48000.0);

    return platform::ScriptedAudioSystem::makeFloatPacket ({ channel, channel });
}

platform::MixFormat floatStereo (int rate)
{
    platform::MixFormat f;
    f.formatTag = platform::MixFormat::tagIeeeFloat;
    f.channels = 2;
    f.bitsPerSample = 32;
    f.blockAlign = 8;
    f.samplesPerSecond = rate;
    return f;
}

/** Delivers frames of one value in 10 ms blocks, as the input device would. */
void deviceDelivers (nuv::Impl& view, double rate, int frames, float value)
{
    const int block = (int) rate / 100;
    const std::vector<float> samples ((size_t) block, value);
    const float* inputs[] = { samples.data(), samples.data() };

    for (int done = 0; done < frames; done += block)
        view.audioDeviceIOCallbackWithContext (inputs, 2, nullptr, 0, std::min (block, frames - done), {});
}

/** Once the finishing job is done: the raw recording it kept, as read back. */
testaudio::Audio finishedRaw (nuv::Impl& view)
{
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! view.finishing; }, patientMs));
    EXPECT_TRUE (view.lastResult.ok) << view.lastResult.message;
    return testaudio::readWav (juce::File (view.lastResult.movedOriginal));
}

/** The frequency of the tone a recording holds, from its rising zero crossings between the
    first and the last loud sample of the left channel.
*/
double toneFrequency (const testaudio::Audio& audio)
{
    // Averages the periods between rising zero crossings. Stretches of silence (a sink that fell
    // quiet before the capture moved on) give one long interval, left out, so they don't bend
    // the tone's measured pitch however long they last.
    const auto* x = audio.samples.getReadPointer (0);
    const int n = audio.samples.getNumSamples();
    std::vector<int> periods;

    for (int i = 1, lastRise = -1; i < n; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f && std::abs (x[i] - x[i - 1]) > 0.01f)
        {
            if (lastRise >= 0)
                periods.push_back (i - lastRise);

            lastRise = i;
        }
    }

    if (periods.empty())
        return 0.0;

    auto sorted = periods;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const int median = sorted[sorted.size() / 2];
    double sum = 0.0;
    int count = 0;

    for (auto p : periods)
    {
        if (p * 2 > median && p < median * 2)
        {
            sum += p;
            ++count;
        }
    }

    return count > 0 ? audio.sampleRate * count / sum : 0.0;
}

/** Plays a file into the named sink, in the background, until the process ends. */
std::unique_ptr<juce::ChildProcess> playInto (const juce::String& sink, const juce::File& file)
{
    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (juce::StringArray { "paplay", "--device=" + sink, file.getFullPathName() }, 0))
        return nullptr;

    return process;
}

juce::String loadNullSink (const juce::String& name, int rate, const juce::String& description)
{
    return PulseServer::run ({ "pactl", "load-module", "module-null-sink", "sink_name=" + name, "rate=" + juce::String (rate),
                               "sink_properties=device.description=" + description }).trim();
}

/** How many streams of the test's server record from its source of that name. */
int recordingStreamsOn (const juce::String& sourceName)
{
    const auto rows = [] (const char* what)
    {
        juce::Array<juce::StringArray> result;

        for (const auto& line : juce::StringArray::fromLines (PulseServer::run ({ "pactl", "list", "short", what })))
            result.add (juce::StringArray::fromTokens (line, "\t", ""));

        return result;
    };

    juce::String index;

    for (const auto& fields : rows ("sources"))
        if (fields.size() >= 2 && fields[1] == sourceName)
            index = fields[0];

    int count = 0;

    for (const auto& fields : rows ("source-outputs"))
        if (index.isNotEmpty() && fields.size() >= 2 && fields[1] == index)
            ++count;

    return count;
}

/** Gives the test's server a silent source named "entrada", its default. */
void addAnInput()
{
    PulseServer::run ({ "pactl", "load-module", "module-null-source", "source_name=entrada" });
    PulseServer::run ({ "pactl", "set-default-source", "entrada" });
}

/** A server without any output, whose default source is "entrada". */
void removeOutputsAndAddAnInput()
{
    PulseServer::run ({ "pactl", "unload-module", PulseServer::findModuleIndex ("module-always-sink") });
    PulseServer::run ({ "pactl", "unload-module", PulseServer::findModuleIndex ("module-null-sink") });
    addAnInput();
}

/** Plays a half-scale tone into the default sink until the view's meter shows it. */
bool metersATone (nuv::Impl& view, const PulseServer& server)
{
    const auto tone = server.getFolder().getChildFile ("tone.wav");

    if (! PulseServer::writeTone (tone, server.getDefaultSinkRate(), 0.5, 30.0))
        return false;

    const auto player = server.play (tone);
    const bool metered = player != nullptr && pumpMessagesUntil ([&] { return view.analyser.peakL > -7.0f; }, patientMs);

    if (player != nullptr)
        player->kill();

    return metered;
}

/** The longest time the message loop went without coming back to its caller, while it ran for
    the given time.
*/
double longestMessageLoopGapMs (int forMs)
{
    double longest = 0.0;
    auto last = juce::Time::getMillisecondCounterHiRes();

    pumpMessagesUntil ([&]
                       {
                           const auto now = juce::Time::getMillisecondCounterHiRes();
                           longest = std::max (longest, now - last);
                           last = now;
                           return false;
                       },
                       forMs);

    return longest;
}

/** The recording holds first frames of one value and then rest frames of another. */
void expectRaw (const testaudio::Audio& raw, double rate, int first, float firstValue, int rest, float restValue)
{
    EXPECT_EQ (raw.sampleRate, rate);
    ASSERT_EQ (raw.samples.getNumSamples(), first + rest);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < first + rest; ++i)
            if (raw.samples.getSample (ch, i) != (i < first ? firstValue : restValue))
                FAIL() << "frame " << i << " channel " << ch << " is " << raw.samples.getSample (ch, i);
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

TEST_F (ImplIntake, AudioInputWithoutADeviceSaysSoAtEveryStart)
{
    NoSoundServer noServer;
    chooseSource (1);
    nuv::Impl view;
    ASSERT_TRUE (sourceStarted (view));

    // The device manager's own text at the first start is the framework's English ("no
    // channels"); the user reads the program's.
    EXPECT_TRUE (view.deviceManagerInitialised);
    EXPECT_EQ (view.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (view.sourceName.isEmpty());
    EXPECT_EQ (view.sourceError, "No hay entrada de audio");

    // A manager that never opened a device looks for one again, and finds none again.
    view.startSource();
    ASSERT_TRUE (sourceStarted (view));
    EXPECT_EQ (view.sourceError, "No hay entrada de audio");
    EXPECT_TRUE (view.sourceName.isEmpty());

    // The audio input was chosen: the capture never ran.
    EXPECT_TRUE (view.loopback.getDeviceName().isEmpty());
    EXPECT_TRUE (view.loopback.getLastError().isEmpty());
}

TEST_F (ImplIntake, ACaptureSessionAtAnotherRateEndsTheRecordingAndOneAtTheSameRateIsAGap)
{
    struct Case
    {
        const char* name;
        int rate;
        bool ends;
    };

    for (const auto& c : { Case { "another rate", 44100, true }, Case { "the same rate", 48000, false } })
    {
        SCOPED_TRACE (c.name);
        chooseSource (0);
        platform::ScriptedAudioSystem system;
        system.setFriendlyName (u"Altavoces");
        nuv::Impl view (system);
        view.stopTimer();
        ASSERT_TRUE (captureIsTheSource (view));
        ASSERT_EQ (view.sourceName, "Altavoces");

        view.toggleRecording();
        const auto firstQueued = juce::Time::getMillisecondCounterHiRes();
        system.queuePacket (constantPacket (24000, 0.25f));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return view.recorder.samplesWritten.load() == 24000; }, patientMs));

        // The capture loses its device and opens the next default on its own.
        system.setMixFormat (floatStereo (c.rate));
        system.setFriendlyName (u"Auriculares");
        system.invalidateDevice();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return system.getCaptureStarts() == 2 && system.isCapturing(); }, patientMs));
        system.queuePacket (constantPacket (4800, 0.5f));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return view.analyser.fifo->getNumReady() == 28800 && view.captureInPush.load() == 0; }, patientMs));
        const auto secondArrived = juce::Time::getMillisecondCounterHiRes();

        // Before the tick has seen the new session, not one of its frames went in at another rate.
        EXPECT_EQ (view.recorder.samplesWritten.load(), c.ends ? 24000 : 28800);

        view.tick (nuv::Impl::tickSeconds);
        EXPECT_EQ (view.analyserRate, c.rate);
        EXPECT_EQ (view.analyser.sampleRate, c.rate);
        EXPECT_EQ (view.sourceName, "Auriculares");
        EXPECT_EQ (view.recorder.recording.load(), ! c.ends);
        EXPECT_EQ (view.recorder.losses.cut, c.ends);

        if (c.ends)
        {
            EXPECT_EQ (view.recorder.losses.cutReason, "La frecuencia de la fuente cambio a 44100 Hz");
            EXPECT_EQ (view.toastText, view.recorder.losses.cutReason);
            EXPECT_TRUE (view.toastIsError);
            EXPECT_EQ (view.recorder.losses.gaps, 0);
        }
        else
        {
            // The sound missed between the sessions is noted, and the recording goes on.
            EXPECT_EQ (view.recorder.losses.gaps, 1);
            EXPECT_GT (view.recorder.losses.gapSeconds, 0.15);   // 300 ms between sessions, less the 100 ms block
            EXPECT_LT (view.recorder.losses.gapSeconds, (secondArrived - firstQueued) / 1000.0);
            view.toggleRecording();
        }

        expectRaw (finishedRaw (view), 48000.0, 24000, 0.25f, c.ends ? 0 : 4800, 0.5f);
    }
}

TEST_F (ImplIntake, FramesTheCaptureLostWhileRecordingAreToldInTheResult)
{
    chooseSource (0);
    platform::ScriptedAudioSystem system;
    nuv::Impl view (system);
    view.stopTimer();
    view.settings.normalize = false;

    const auto lostBefore = [] (int frames, uint64_t lost)
    {
        auto packet = constantPacket (frames, 0.25f);
        packet.lostBefore = lost;
        return packet;
    };

    // Lost before the recording: not its loss.
    system.queuePacket (lostBefore (4800, 9600));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.analyser.fifo->getNumReady() == 4800 && view.captureInPush.load() == 0; }, patientMs));

    view.toggleRecording();
    system.queuePacket (lostBefore (24000, 0));
    system.queuePacket (lostBefore (24000, 72000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.recorder.samplesWritten.load() == 48000; }, patientMs));
    view.toggleRecording();

    EXPECT_EQ (view.recorder.losses.droppedFrames, 72000);
    EXPECT_EQ (finishedRaw (view).samples.getNumSamples(), 48000);
    EXPECT_TRUE (view.toastText.endsWith ("se perdieron 1.5 s de audio")) << view.toastText;
}

TEST_F (ImplIntake, AnInputDeviceAtAnotherRateOrASourceSwitchEndsTheRecording)
{
    NoSoundServer noServer;

    struct Case
    {
        const char* name;
        std::function<void (nuv::Impl&)> change;
        juce::String reason;
    };

    FakeDevice device48 (48000.0), device44 (44100.0);

    const Case cases[] = {
        { "the device restarts at another rate",
          [&] (nuv::Impl& view) { view.audioDeviceAboutToStart (&device44); },
          "La frecuencia de la fuente cambio a 44100 Hz" },
        { "the menu switches the source",
          [] (nuv::Impl& view) { view.handleMainMenuResult (1); },   // "Audio de la PC"
          "Se cambio la fuente de audio" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chooseSource (1);
        nuv::Impl view;
        view.stopTimer();
        ASSERT_TRUE (sourceStarted (view));
        view.audioDeviceAboutToStart (&device48);
        view.tick (nuv::Impl::tickSeconds);

        view.toggleRecording();
        deviceDelivers (view, 48000.0, 24000, 0.25f);
        ASSERT_EQ (view.recorder.samplesWritten.load(), 24000);

        c.change (view);
        deviceDelivers (view, 44100.0, 4410, 0.5f);
        view.tick (nuv::Impl::tickSeconds);

        EXPECT_FALSE (view.recorder.recording.load());
        EXPECT_TRUE (view.recorder.losses.cut);
        EXPECT_EQ (view.recorder.losses.cutReason, c.reason);
        EXPECT_EQ (view.toastText, c.reason);
        expectRaw (finishedRaw (view), 48000.0, 24000, 0.25f, 0, 0.0f);
    }
}

TEST_F (ImplIntake, ACaptureThatStartsLateBecomesTheSourceAndItsAudioIsRecorded)
{
    NoSoundServer noServer;
    chooseSource (0);
    platform::ScriptedAudioSystem system;
    system.setFriendlyName (u"Altavoces");
    system.setFailing (platform::ScriptedAudioSystem::Step::createEnumerator);

    nuv::Impl view (system);
    ASSERT_TRUE (sourceStarted (view));
    EXPECT_EQ (view.loopback.getLastError(), "No se pudo abrir el audio del sistema");
    EXPECT_TRUE (view.sourceError.isNotEmpty());
    EXPECT_TRUE (view.sourceName.isEmpty());

    // Pressed before the server came: it records what the capture brings once it does.
    view.toggleRecording();
    system.setFailing (platform::ScriptedAudioSystem::Step::createEnumerator, false);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.sourceName == "Altavoces" && ! view.sourceStarting; }, patientMs));
    EXPECT_EQ (view.sourceError, "");

    system.queuePacket (constantPacket (12000, 0.25f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.recorder.samplesWritten.load() == 12000; }, patientMs));
    EXPECT_TRUE (view.recorder.recording.load());

    view.toggleRecording();
    expectRaw (finishedRaw (view), 48000.0, 12000, 0.25f, 0, 0.0f);
}

TEST_F (ImplIntake, ARecordingThatReceivedNoAudioLeavesNoFile)
{
    NoSoundServer noServer;

    const struct
    {
        const char* name;
        std::function<void (std::unique_ptr<nuv::Impl>&)> end;
    } cases[] = {
        { "stopped with REC", [] (std::unique_ptr<nuv::Impl>& view) { view->toggleRecording(); } },
        { "the program closed", [] (std::unique_ptr<nuv::Impl>& view) { view.reset(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chooseSource (1);
        auto view = std::make_unique<nuv::Impl>();
        view->stopTimer();
        ASSERT_TRUE (sourceStarted (*view));
        const auto folder = view->settings.getRecordingsFolder();

        view->toggleRecording();
        ASSERT_TRUE (view->recorder.recording.load());
        c.end (view);

        if (view != nullptr)
        {
            EXPECT_FALSE (view->finishing);
            EXPECT_EQ (view->toastText, "La grabacion no recibio audio");
            EXPECT_TRUE (view->toastIsError);
        }

        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (ImplIntake, AudioThatStopsArrivingShowsWhatTheViewShowsWithoutAudioUntilItComesBack)
{
    chooseSource (0);
    platform::ScriptedAudioSystem system;
    nuv::Impl view (system);
    ASSERT_TRUE (captureIsTheSource (view));

    // The device delivers as it plays, 10 ms at a time; on a busy machine the message thread may
    // stall longer than the view waits for audio, and a source that plays on through the stall
    // has its audio there when the thread comes back.
    auto playedUntil = juce::Time::getMillisecondCounterHiRes();

    const auto playing = [&]
    {
        for (const auto now = juce::Time::getMillisecondCounterHiRes(); playedUntil < now; playedUntil += 10.0)
            system.queuePacket (sinePacket (480, 0.5f));

        return view.getRecPanelRows().row1 == "listo" && view.analyser.momentary > -10.0f;
    };

    ASSERT_TRUE (pumpMessagesUntil (playing, patientMs));

    // Nothing more arrives, as from a server that died: the loudness falls as in silence, the
    // REC panel says so.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return view.getRecPanelRows().row1 == "sin audio"; }, patientMs));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return view.analyser.momentary < -70.0f; }, patientMs)) << view.analyser.momentary;
    EXPECT_TRUE (view.sourceError.isEmpty());

    playedUntil = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (pumpMessagesUntil (playing, patientMs));
}

TEST_F (ImplIntake, PcOutputWithoutAServerFallsBackToTheInput)
{
    NoSoundServer noServer;
    const auto before = juce::Time::getMillisecondCounterHiRes();
    nuv::Impl view;
    ASSERT_TRUE (sourceStarted (view));

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1500.0);   // the failure ends the wait
    EXPECT_EQ (view.loopback.getLastError(), "No se pudo abrir el audio del sistema");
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
    ASSERT_TRUE (captureIsTheSource (view));
    EXPECT_EQ (view.sourceName, "Salida_de_prueba");
    EXPECT_EQ (view.sourceError, "");
    EXPECT_EQ (view.analyserRate, rate);
    EXPECT_EQ (view.analyser.sampleRate, rate);
    EXPECT_FALSE (view.deviceManagerInitialised);
    EXPECT_EQ (view.deviceManager.getCurrentAudioDevice(), nullptr);

    const auto tone = server.getFolder().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.5, 30.0));
    auto player = server.play (tone);
    ASSERT_NE (player, nullptr);

    // Peaks at once, momentary loudness once its 400 ms window is full of the tone. A tick that
    // finds no new block lets the peak fall by one step, so the highest counts.
    // Both channels at 0.5 peak: mean squares 0.125 each; K-weighting adds 0.691 dB at 1 kHz.
    const auto momentary = -0.691 + 0.691 + 10.0 * std::log10 (0.25);
    float peakL = -100.0f, peakR = -100.0f;
    pumpMessagesUntil ([&]
                       {
                           peakL = std::max (peakL, view.analyser.peakL);
                           peakR = std::max (peakR, view.analyser.peakR);
                           return std::abs (peakL - toneLevelDb (0.5f)) < 0.1f && std::abs (peakR - toneLevelDb (0.5f)) < 0.1f
                               && std::abs (view.analyser.momentary - momentary) < 0.2
                               && std::abs (view.analyser.correlation - 1.0f) < 0.01f;
                       },
                       patientMs);

    EXPECT_NEAR (peakL, toneLevelDb (0.5f), 0.1);
    EXPECT_NEAR (peakR, toneLevelDb (0.5f), 0.1);
    EXPECT_NEAR (view.analyser.momentary, momentary, 0.2);
    EXPECT_NEAR (view.analyser.correlation, 1.0, 0.01);

    player->kill();
}

TEST_F (ImplIntakePulse, AnOutputThatAppearsLaterBecomesTheSourceAndTheInputStandingInCloses)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());
    removeOutputsAndAddAnInput();

    nuv::Impl view;
    ASSERT_TRUE (sourceStarted (view));
    EXPECT_EQ (view.sourceError, "No hay una salida de audio activa");
    auto* device = view.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (view.sourceName, device->getName());
    EXPECT_EQ (view.analyserRate, device->getCurrentSampleRate());
    EXPECT_TRUE (pumpMessagesUntil ([] { return recordingStreamsOn ("entrada") == 1; }, patientMs));

    // An output appears: the capture thread, still retrying, captures it, and the PC's output,
    // the chosen source, is metered from then on; the input that stood in for it is closed.
    PulseServer::run ({ "pactl", "load-module", "module-null-sink", "sink_name=otra",
                        "sink_properties=device.description=Otra_salida" });
    PulseServer::run ({ "pactl", "set-default-sink", "otra" });
    PulseServer::run ({ "pactl", "set-default-source", "entrada" });
    const double rate = server.getDefaultSinkRate();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.sourceName == "Otra_salida" && ! view.sourceStarting; }, patientMs));
    EXPECT_EQ (view.sourceError, "");
    EXPECT_EQ (view.analyserRate, rate);
    EXPECT_EQ (view.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([] { return recordingStreamsOn ("entrada") == 0; }, patientMs));
    EXPECT_TRUE (metersATone (view, server));
}

TEST_F (ImplIntakePulse, TheInputDeviceIsClosedWhileThePcOutputIsTheSource)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());
    addAnInput();
    chooseSource (1);

    nuv::Impl view;
    ASSERT_TRUE (sourceStarted (view));
    ASSERT_NE (view.deviceManager.getCurrentAudioDevice(), nullptr);
    const auto inputName = view.sourceName;
    EXPECT_TRUE (pumpMessagesUntil ([] { return recordingStreamsOn ("entrada") == 1; }, patientMs));

    view.handleMainMenuResult (1);   // "Audio de la PC"
    ASSERT_TRUE (captureIsTheSource (view));
    EXPECT_EQ (view.sourceName, "Salida_de_prueba");
    EXPECT_EQ (view.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([] { return recordingStreamsOn ("entrada") == 0; }, patientMs));

    // Back to the input: the device it had opens again.
    view.handleMainMenuResult (2);   // "Entrada de audio"
    ASSERT_TRUE (sourceStarted (view));
    EXPECT_EQ (view.sourceName, inputName);
    EXPECT_TRUE (pumpMessagesUntil ([] { return recordingStreamsOn ("entrada") == 1; }, patientMs));
}

TEST_F (ImplIntakePulse, AnInputFirstAskedForBeforeTheServerRanOpensOnceTheServerIsThere)
{
    auto noServer = std::make_unique<NoSoundServer>();
    chooseSource (1);
    nuv::Impl view;
    ASSERT_TRUE (sourceStarted (view));
    ASSERT_EQ (view.deviceManager.getCurrentAudioDevice(), nullptr);
    noServer.reset();

    PulseServer server;
    ASSERT_TRUE (server.isRunning());
    addAnInput();

    view.handleMainMenuResult (1);   // "Audio de la PC"
    ASSERT_TRUE (captureIsTheSource (view));
    view.handleMainMenuResult (2);   // "Entrada de audio"
    ASSERT_TRUE (sourceStarted (view));

    auto* device = view.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (view.sourceName, device->getName());
    EXPECT_EQ (view.sourceError, "");
    EXPECT_TRUE (pumpMessagesUntil ([] { return recordingStreamsOn ("entrada") == 1; }, patientMs));
}

TEST_F (ImplIntakePulse, AHungServerHoldsNeitherTheStartNorTheMessageLoopAndIsMeteredWhenItAnswers)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());
    const auto pid = server.getFolder().getChildFile ("pulse.pid").loadFileAsString().trim();
    ASSERT_TRUE (pid.isNotEmpty());

    // The input that stands in for the capture waits some 30 s on a server that does not answer:
    // a moment, even on a busy machine, is far below that.
    constexpr double momentMs = 3000.0;

    PulseServer::run ({ "kill", "-STOP", pid });

    struct Resume
    {
        juce::String pid;
        ~Resume()   { PulseServer::run ({ "kill", "-CONT", pid }); }
    };

    const auto before = juce::Time::getMillisecondCounterHiRes();
    auto view = std::make_unique<nuv::Impl>();
    const Resume resume { pid };
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, momentMs);

    // Source changes chosen while it hangs wait their turn off the message thread too.
    juce::MessageManager::callAsync ([&view]
                                     {
                                         view->handleMainMenuResult (2);   // "Entrada de audio"
                                         view->handleMainMenuResult (1);   // "Audio de la PC"
                                     });
    EXPECT_LT (longestMessageLoopGapMs (3000), momentMs);
    EXPECT_TRUE (view->sourceStarting);

    PulseServer::run ({ "kill", "-CONT", pid });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return view->sourceName == "Salida_de_prueba" && ! view->sourceStarting; }, 40000))
        << view->sourceName << " / " << view->sourceError;
    EXPECT_TRUE (metersATone (*view, server));
}

TEST_F (ImplIntakePulse, TheCaptureFollowsItsSinkToAnotherRateAndEndsTheRecordingThere)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());

    // Two sinks and no other: when the 44100 Hz one goes, the 48000 Hz one is the default.
    const auto original = PulseServer::findModuleIndex ("module-null-sink");
    const auto first = loadNullSink ("s44", 44100, "Salida_44k");
    loadNullSink ("s48", 48000, "Salida_48k");
    PulseServer::run ({ "pactl", "set-default-sink", "s44" });
    PulseServer::run ({ "pactl", "unload-module", original });

    nuv::Impl view;
    ASSERT_TRUE (captureIsTheSource (view));
    ASSERT_EQ (view.sourceName, "Salida_44k");
    ASSERT_EQ (view.analyserRate, 44100.0);

    const auto tone44 = server.getFolder().getChildFile ("tone44.wav");
    const auto tone48 = server.getFolder().getChildFile ("tone48.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone44, 44100.0, 0.5, 30.0));
    ASSERT_TRUE (PulseServer::writeTone (tone48, 48000.0, 0.5, 30.0));
    auto player44 = playInto ("s44", tone44);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.analyser.peakL > -7.0f; }, patientMs));

    view.toggleRecording();
    pumpMessagesFor (1000);
    auto player48 = playInto ("s48", tone48);
    PulseServer::run ({ "pactl", "unload-module", first });

    // The capture opens the new default on its own; the view takes its rate and name.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.analyserRate == 48000.0; }, patientMs));
    EXPECT_EQ (view.analyser.sampleRate, 48000.0);
    EXPECT_EQ (view.sourceName, "Salida_48k");
    EXPECT_FALSE (view.recorder.recording.load());
    EXPECT_EQ (view.recorder.losses.cutReason, "La frecuencia de la fuente cambio a 48000 Hz");

    // The meter reads the 48000 Hz tone as 1 kHz once the new session delivers, and the
    // recording holds only 44100 Hz frames.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (view.analyser.dominantFreq - 1000.0f) < 5.0f; }, patientMs))
        << view.analyser.dominantFreq;

    const auto raw = finishedRaw (view);
    EXPECT_EQ (raw.sampleRate, 44100.0);
    EXPECT_GT (raw.samples.getNumSamples(), 44100 / 2);
    EXPECT_NEAR (toneFrequency (raw), 1000.0, 1.0);

    player44->kill();
    player48->kill();
}

TEST_F (ImplIntakePulse, ASecondSinkMadeDefaultIsFollowedAndARecordingGoesOnOverTheGap)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());
    const double rate = server.getDefaultSinkRate();
    loadNullSink ("otra", (int) rate, "Otra_salida");

    nuv::Impl view;
    ASSERT_TRUE (captureIsTheSource (view));
    ASSERT_EQ (view.sourceName, "Salida_de_prueba");

    // The same tone plays into both sinks; the recording runs while the capture is on the first.
    const auto tone = server.getFolder().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.5, 30.0));
    auto player = playInto ("nuvaro_null", tone);
    auto other = playInto ("otra", tone);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.analyser.peakL > -7.0f; }, patientMs));
    const auto recordingStart = juce::Time::getMillisecondCounterHiRes();
    view.toggleRecording();
    pumpMessagesFor (500);

    // The second sink becomes the computer's output, and the first one falls silent.
    PulseServer::run ({ "pactl", "set-default-sink", "otra" });
    player->kill();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.sourceName == "Otra_salida"; }, patientMs));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.analyser.peakL > -7.0f; }, patientMs));

    // The gap is known once the new session's first block is in, which the old one's last
    // blocks can precede in the meter by a while on a busy machine.
    pumpMessagesUntil ([&] { return view.recorder.losses.gaps > 0; }, patientMs);
    const auto gapKnown = juce::Time::getMillisecondCounterHiRes();
    pumpMessagesFor (500);

    // The gap lies within the recording, before it was known.
    EXPECT_TRUE (view.recorder.recording.load());
    EXPECT_EQ (view.recorder.losses.gaps, 1);
    EXPECT_GT (view.recorder.losses.gapSeconds, 0.0);
    EXPECT_LT (view.recorder.losses.gapSeconds, (gapKnown - recordingStart) / 1000.0);

    view.toggleRecording();
    const auto raw = finishedRaw (view);
    EXPECT_EQ (raw.sampleRate, rate);
    EXPECT_NEAR (toneFrequency (raw), 1000.0, 1.0);

    other->kill();
}

TEST_F (ImplIntakePulse, AnotherRateChosenForTheInputDeviceEndsTheRecording)
{
    PulseServer server;
    ASSERT_TRUE (server.isRunning());
    addAnInput();
    chooseSource (1);

    nuv::Impl view;
    ASSERT_TRUE (sourceStarted (view));
    auto* device = view.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const double before = device->getCurrentSampleRate();
    const double after = before == 48000.0 ? 44100.0 : 48000.0;

    view.toggleRecording();
    pumpMessagesFor (1000);

    // What the "Entrada de audio" dialog does when another rate is picked.
    auto setup = view.deviceManager.getAudioDeviceSetup();
    setup.sampleRate = after;
    ASSERT_EQ (view.deviceManager.setAudioDeviceSetup (setup, true), "");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view.recorder.recording.load(); }, patientMs));

    EXPECT_EQ (view.recorder.losses.cutReason, nuv::Impl::describeRateChange (after));
    EXPECT_EQ (view.analyserRate, after);

    const auto raw = finishedRaw (view);
    EXPECT_EQ (raw.sampleRate, before);
    EXPECT_GT (raw.samples.getNumSamples(), (int) before / 2);
}
