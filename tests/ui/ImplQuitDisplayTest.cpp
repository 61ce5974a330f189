/*
 * Checks that quitting while a too-short recording is either still recording or already being
 * finished does not end the program at once. finishBeforeQuit returns false, an alert window
 * appears on the desktop, and only its quit button leads to one close request on the window.
 * CloseCounter records those requests, and findAlert looks for the alert among the desktop's
 * components.
 */
#include "app/XvfbServer.h"
#include "support/MessagePump.h"
#include "support/NoSoundServer.h"
#include "support/QuietView.h"
#include "support/TempHome.h"
#include "ui/FinishThread.h"

namespace
{
// Every query reports unpinned and undocked, and the setters do nothing, so requestClose is the
// only member with an effect.
class CloseCounter final : public nuv::WindowControl
{
public:
    void setPinned (bool) override            {}
    bool isPinned() const override            { return false; }
    void setDocked (bool) override            {}
    bool isDocked() const override            { return false; }
    void setBig (bool) override               {}
    void requestClose() override              { ++closeRequests; }

    // Must stay 0 until the alert's button is clicked, then reach exactly 1.
    int closeRequests = 0;
};

// Returns the first desktop component that is an AlertWindow named title, or nullptr while none
// has been posted yet.
juce::AlertWindow* findAlert (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title)
                return alert;

    return nullptr;
}

using ImplQuitDisplay = TempHomeTest;
} // namespace

TEST_F (ImplQuitDisplay, AFailedSaveAtQuitIsToldBeforeTheProgramEnds)
{
    // The alert needs a display, so without one the test stops here.
    ASSERT_TRUE (XvfbServer::getSharedDisplay().isRunning()) << "no X display could be started";
    NoSoundServer noSoundServer;

    // A recording too short to finish: the job fails whether it ran before the quit or in it.
    for (const bool jobRunning : { false, true })
    {
        SCOPED_TRACE (jobRunning ? "job running at the quit" : "recording at the quit");
        auto view = makeQuietView();
        CloseCounter window;
        view->setWindowControl (&window);
        // Each case gets its own folder, so the first case's files cannot meet the second's.
        view->settings.folder = scratch().getChildFile (jobRunning ? "job" : "rec").getFullPathName();

        view->toggleRecording();
        ASSERT_TRUE (view->recorder.recording.load());
        std::vector<float> block (480, 0.1f);
        view->pushAudio (block.data(), block.data(), 480);
        const auto raw = view->recorder.file;

        // A second toggle stops the recording and starts the finish job, so the quit meets a
        // running job; otherwise it meets a live recording.
        if (jobRunning)
            view->toggleRecording();

        EXPECT_FALSE (view->finishBeforeQuit());
        EXPECT_EQ (window.closeRequests, 0);

        juce::AlertWindow* alert = nullptr;
        // The lambda stores the found alert as a side effect, so it can be clicked below.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (alert = findAlert ("No se pudo guardar la grabacion")) != nullptr; }, patientMs));
        EXPECT_TRUE (raw.existsAsFile());

        // The box names the failure and where the raw recording waits; closing it quits.
        EXPECT_EQ (nuv::Impl::describeFailedQuit ("La grabacion es muy corta", raw),
                   "La grabacion es muy corta\n\nLa grabacion original sigue en:\n" + raw.getFullPathName());
        // Clicking the button by its text is what finally leads to requestClose.
        alert->triggerButtonClick ("Salir");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.closeRequests == 1; }, patientMs));
        EXPECT_FALSE (view->isBusy());
        EXPECT_EQ (findAlert ("No se pudo guardar la grabacion"), nullptr);
    }
}
