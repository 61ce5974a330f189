#include "app/XvfbServer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{

/** The framework connects to the X server once, the first time anything asks for the desktop,
    and keeps that connection (or the lack of one) for the life of the process. A process that
    runs headless tests first and display tests after would have its display tests find no
    screen at all, so the shared display is started before any test, as soon as the process is
    to run a suite that needs one (by name: "...Display...").
*/
class SharedDisplayFirst : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto& unitTest = *::testing::UnitTest::GetInstance();

        for (int i = 0; i < unitTest.total_test_suite_count(); ++i)
        {
            const auto& suite = *unitTest.GetTestSuite (i);

            if (suite.test_to_run_count() > 0 && std::string (suite.name()).find ("Display") != std::string::npos)
            {
                XvfbServer::getSharedDisplay();
                return;
            }
        }
    }
};

/** The desktop this process was started on (its sound server, display and ALSA set-up) is the
    user's, and a test reaching it would play into, record from or take the sample rate of the
    user's own sound server. Every test process hides it from itself for its whole life: it gets
    a runtime folder of its own (where libpulse looks for the default server), a sound server
    address that leads nowhere, a display that does not exist, and an ALSA set-up whose only
    devices go through the PulseAudio plug-in to that same address (the system's set-up would
    take the user's server, or the sound cards themselves). A test that wants a server or a
    display starts its own (PulseServer, XvfbServer), which points these at it for its length.
*/
class PrivateDesktop
{
public:
    PrivateDesktop()
    {
        // Socket paths are short, so the folder lives right under /tmp.
        char name[] = "/tmp/nuvaro-test-XXXXXX";

        if (::mkdtemp (name) == nullptr)
        {
            std::perror ("nuvaro_tests: no private runtime folder");
            std::exit (1);
        }

        folder = name;
        ::setenv ("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv ("PULSE_SERVER", ("unix:" + folder + "/no-sound-server").c_str(), 1);
        ::unsetenv ("PULSE_SINK");
        ::unsetenv ("PULSE_SOURCE");

        // Without DISPLAY the framework tries ":0", the user's or another test's private server
        // that goes away while this process still holds a connection to it, and that ends the
        // process. Tests that need a display get the shared one (above) before the framework
        // first talks to X.
        ::setenv ("DISPLAY", ":9999", 1);

        const auto alsa = folder + "/alsa.conf";
        std::ofstream (alsa) << "pcm.default { type pulse hint { show on description \"Default\" } }\n"
                                "ctl.default { type pulse }\n"
                                "pcm.pulse { type pulse hint { show on description \"PulseAudio Sound Server\" } }\n"
                                "ctl.pulse { type pulse }\n"
                                "seq.default { type hw }\n";
        ::setenv ("ALSA_CONFIG_PATH", alsa.c_str(), 1);
    }

    ~PrivateDesktop()
    {
        juce::File (folder).deleteRecursively();
    }

private:
    std::string folder;
};

} // namespace

#if defined (__SANITIZE_THREAD__)
 #define NUVARO_TSAN_OPTIONS "suppressions=" NUVARO_SOURCE_DIR "/tests/support/tsan-suppressions.txt"

// The test process's own options, before main runs; the program the tests start takes them from
// the environment (main, below).
extern "C" const char* __tsan_default_options()
{
    return NUVARO_TSAN_OPTIONS;
}
#endif

// Every test process gets the framework initialised once: the message manager exists, and
// components can paint into a juce::Image without a display.
int main (int argc, char** argv)
{
    const PrivateDesktop desktop;

   #if defined (__SANITIZE_THREAD__)
    ::setenv ("TSAN_OPTIONS", NUVARO_TSAN_OPTIONS, 0);
   #endif

    // Every display and sound server that the tests start (scripts/xvfb.sh, scripts/pulse.sh)
    // ends with this process, also when it crashes before its fixtures could stop them.
    ::setenv ("NUVARO_OWNER_PID", std::to_string ((int) ::getpid()).c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new SharedDisplayFirst());
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
