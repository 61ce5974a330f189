#include "app/XvfbServer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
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

} // namespace

// Every test process gets the framework initialised once: the message manager exists, and
// components can paint into a juce::Image without a display.
int main (int argc, char** argv)
{
    // Without DISPLAY the framework tries ":0", which may be another test's private server that
    // goes away while this process still holds a connection to it, and that ends the process.
    // Tests that need a display get the shared one (above) before the framework first talks to X.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        ::setenv ("DISPLAY", ":9999", 1);

    // Every display and sound server that the tests start (scripts/xvfb.sh, scripts/pulse.sh)
    // ends with this process, also when it crashes before its fixtures could stop them.
    ::setenv ("NUVARO_OWNER_PID", std::to_string ((int) ::getpid()).c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new SharedDisplayFirst());
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
