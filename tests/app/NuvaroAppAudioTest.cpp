#include "app/NuvaroApp.h"
#include "app/NuvaroAppWindow.h"
#include "app/XvfbServer.h"
#include "support/MessagePump.h"
#include "support/PulseServer.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"
#include "ui/Impl.h"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace
{

nuv::Impl* findView()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<NuvaroApp::Window*> (desktop.getComponent (i)))
            return dynamic_cast<nuv::Impl*> (window->getView());

    return nullptr;
}

} // namespace

using NuvaroAppPulseDisplay = TempHomeTest;

TEST_F (NuvaroAppPulseDisplay, TheRunningApplicationsAnalyserFollowsAPlayedTone)
{
    ASSERT_TRUE (XvfbServer::getSharedDisplay().isRunning());
    PulseServer server;
    ASSERT_TRUE (server.isRunning());

    // The single-instance channel lives in the runtime folder: keep it away from anything else.
    // The folder must be private, or the channel falls back to the shared temporary folder, where
    // another test's instance of the program may hold it and this one would quit at once.
    const auto runtime = tempHome.getHome().getChildFile ("runtime");
    runtime.createDirectory();
    ASSERT_EQ (::chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);
    const ScopedVariable runtimeVariable ("XDG_RUNTIME_DIR", runtime.getFullPathName());

    // Run as the program itself does: among other things the framework then keeps the X
    // server's complaints (about a missing window manager, say) from ending the process.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    NuvaroApp app;
    app.initialise ({});

    auto* view = findView();
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->sourceStarting; }, patientMs));
    EXPECT_EQ (view->sourceName, "Salida_de_prueba");
    EXPECT_EQ (view->sourceError, "");
    EXPECT_TRUE (view->isShowing());

    const double rate = server.getDefaultSinkRate();
    EXPECT_EQ (view->analyser.sampleRate, rate);

    // Nothing plays yet: the meters sit at their floor.
    pumpMessagesFor (500);
    EXPECT_LT (view->analyser.peakL, -90.0f);

    const auto tone = server.getFolder().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.25, 30.0));
    auto player = server.play (tone);
    ASSERT_NE (player, nullptr);

    // A tick that finds no new block lets the peak fall by one step, so the highest counts.
    const float expected = 20.0f * std::log10 (0.25f);
    const auto momentary = 10.0 * std::log10 (2.0 * 0.25 * 0.25 / 2.0);
    float peakL = -100.0f, peakR = -100.0f;
    pumpMessagesUntil ([&]
                       {
                           peakL = std::max (peakL, view->analyser.peakL);
                           peakR = std::max (peakR, view->analyser.peakR);
                           return std::abs (peakL - expected) < 0.1f && std::abs (peakR - expected) < 0.1f
                               && std::abs (view->analyser.momentary - momentary) < 0.2
                               && std::abs (view->analyser.dominantFreq - 1000.0f) < 15.0f;
                       },
                       patientMs);

    EXPECT_NEAR (peakL, expected, 0.1);
    EXPECT_NEAR (peakR, expected, 0.1);
    EXPECT_NEAR (view->analyser.momentary, momentary, 0.2);
    EXPECT_NEAR (view->analyser.dominantFreq, 1000.0f, 15.0f);

    // After the tone the peak falls away again.
    player->kill();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return view->analyser.peakL < expected - 20.0f; }, patientMs));

    app.shutdown();
    EXPECT_EQ (findView(), nullptr);
    juce::JUCEApplicationBase::createInstance = nullptr;
}
