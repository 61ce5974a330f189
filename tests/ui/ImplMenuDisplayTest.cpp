/*
 * Drives the real menus and dialogs of nuv::Impl on an X display and checks what appears on the
 * desktop and whether the settings file gets written. Each test deletes the settings file before
 * an action, so the file existing afterwards means that action wrote settings. The helpers find
 * top-level windows by type and title, search a component tree, and build a mouse press for the
 * view. settle pumps messages until a condition holds or three seconds pass. The fixture needs a
 * running shared display, builds a quiet view, and on teardown closes menus before destroying the
 * view.
 */
#include "app/XvfbServer.h"
#include "support/MessagePump.h"
#include "support/QuietView.h"
#include "support/NoSoundServer.h"
#include "support/TempHome.h"
#include "ui/Impl.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{

// Returns the first desktop component of the type, in desktop order, whose name matches. An empty
// name matches any component of that type, which lets a test wait until no window of the type is
// left; null when none matches.
template <typename ComponentType>
ComponentType* findOnDesktop (const juce::String& name = {})
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
            if (name.isEmpty() || c->getName() == name)
                return c;

    return nullptr;
}

// Depth-first and pre-order: each child is tested before its own descendants, and earlier children
// win, so the first match found is returned; null when no descendant has the type.
template <typename ComponentType>
ComponentType* findInside (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child))
            return c;

        if (auto* c = findInside<ComponentType> (*child))
            return c;
    }

    return nullptr;
}

// Builds a single-click press at p in the view's coordinates, with the view as both event and
// originating component. The mouse-down position and time equal the event's, so the view sees a
// fresh press rather than a drag.
juce::MouseEvent pressAt (nuv::Impl& view, juce::Point<float> p, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &view, &view, now, p, now, 1, false);
}

/** Lets the framework open or close what was asked for, without waiting longer than needed. */
bool settle (const std::function<bool()>& done)
{
    // Returns false when done never became true within 3000 ms, so a test fails its expectation
    // instead of hanging.
    return pumpMessagesUntil (done, 3000);
}

class ImplMenuDisplay : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // Stops the test before any view is built when no display runs.
        ASSERT_TRUE (XvfbServer::getSharedDisplay().isRunning()) << "no X display could be started";

        view = makeQuietView();
    }

    // The order matters: menus close first so none is left answering into the view, then the view
    // goes, and the short pump lets pending asynchronous callbacks fire after the view is gone.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        view.reset();
        pumpMessagesFor (50);
    }

    static juce::File settingsFile()        { return Settings::getSettingsFile(); }
    // JUCE's deleteFile also returns true when there is no file, so this fails only when an
    // existing file cannot be removed.
    static void forgetSettingsFile()        { ASSERT_TRUE (settingsFile().deleteFile()); }

    NoSoundServer noSoundServer;
    std::unique_ptr<nuv::Impl> view;
};

} // namespace

TEST_F (ImplMenuDisplay, RightClickAndTheMenuButtonOpenTheMenuAndDismissingChangesNothing)
{
    const auto rec = view->computeLayout().rec;
    // The REC panel's menu button is small button 2 of the layout, pressed at its centre.
    const auto menuButton = Layout::getSmallButton (rec, 2).getCentre();

    const struct
    {
        const char* name;
        juce::Point<float> at;
        juce::ModifierKeys mods;
    } presses[] = {
        { "right click on the meters", { 300.0f, 60.0f }, juce::ModifierKeys::rightButtonModifier },
        { "right click on the REC button", Layout::getRecButton (rec, false).getCentre(), juce::ModifierKeys::rightButtonModifier },
        { "the REC panel's menu button", menuButton, juce::ModifierKeys::leftButtonModifier },
    };

    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.name);
        // A popup menu adds a desktop window, so opening shows as a higher count and closing as
        // the same count again.
        const auto before = juce::Desktop::getInstance().getNumComponents();
        forgetSettingsFile();

        // mouseDown is called directly, with no real pointer involved.
        view->mouseDown (pressAt (*view, p.at, p.mods));

        EXPECT_TRUE (settle ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }));
        // Opening the menu must not start a recording, show the status or begin a drag.
        EXPECT_FALSE (view->recorder.recording.load());
        EXPECT_FALSE (view->isStatusShowing());
        EXPECT_FALSE (view->dragging);

        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        EXPECT_TRUE (settle ([&] { return juce::Desktop::getInstance().getNumComponents() == before; }));
        pumpMessagesFor (50);
        // Dismissing answers the menu with nothing chosen, which must not write settings.
        EXPECT_FALSE (settingsFile().existsAsFile());
    }

    // A menu still open when the view goes answers into nothing.
    view->showMainMenu();
    // The view is destroyed with the menu still open; dismissing afterwards must not reach it.
    view.reset();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessagesFor (50);
}

TEST_F (ImplMenuDisplay, ChooseTheInputOpensTheDeviceSelectorAfterTheRestart)
{
    view->settings.source = 0;
    view->sourceName = "antes";
    forgetSettingsFile();

    // Item 3 is "Elegir la entrada…"; it switches the source to the input (1) and writes at once.
    view->handleMainMenuResult (3);

    EXPECT_EQ (view->settings.source, 1);
    EXPECT_TRUE (settingsFile().existsAsFile());

    // The dialog waits for the restart, which goes on off the message thread.
    const auto title = juce::String::fromUTF8 (u8"NÚVARO - Entrada de audio");
    juce::DialogWindow* dialog = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (dialog = findOnDesktop<juce::DialogWindow> (title)) != nullptr; }, patientMs));
    EXPECT_FALSE (view->sourceStarting);
    // No input can open here, so the restart ends with this error and the dialog still appears.
    EXPECT_EQ (view->sourceError, "No hay entrada de audio");

    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (dialog->getContentComponent());
    ASSERT_NE (selector, nullptr);
    // Its size is the framework's from here on: the selector fits itself to the devices it lists.
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff15131f));
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // The dialog owns its selector; closing it leaves nothing behind and writes nothing.
    juce::Component::SafePointer<juce::Component> selectorAlive (selector);
    forgetSettingsFile();
    dialog->exitModalState (0);
    EXPECT_TRUE (settle ([&] { return selectorAlive == nullptr; }));
    EXPECT_FALSE (settingsFile().existsAsFile());
}

TEST_F (ImplMenuDisplay, FolderChooserWritesAtOnceAndAgainOnlyForAChosenFolder)
{
    const auto start = scratch().getChildFile ("Inicio");
    const auto picked = scratch().getChildFile ("Elegida");
    ASSERT_TRUE (start.createDirectory());
    ASSERT_TRUE (picked.createDirectory());
    view->settings.folder = start.getFullPathName();

    // Item 14 opens the folder chooser; the settings are written while handling the choice, before
    // the chooser answers.
    const auto openChooser = [this]() -> juce::Component*
    {
        forgetSettingsFile();
        view->handleMainMenuResult (14);
        EXPECT_TRUE (settingsFile().existsAsFile());   // before any answer

        juce::Component* box = nullptr;
        settle ([&] { return (box = findOnDesktop<juce::FileChooserDialogBox> ("Carpeta para tus grabaciones")) != nullptr; });
        return box;
    };

    // Cancelled: no change, no second write.
    auto* box = openChooser();
    ASSERT_NE (box, nullptr);
    auto* browser = findInside<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // The chooser starts at the folder already set.
    EXPECT_EQ (browser->getRoot(), start);
    forgetSettingsFile();
    // Result 0 closes as cancelled; the pump gives the asynchronous answer time to arrive.
    box->exitModalState (0);
    pumpMessagesFor (100);
    EXPECT_EQ (view->settings.folder, start.getFullPathName());
    EXPECT_FALSE (settingsFile().existsAsFile());

    // Chosen: the folder is kept and written.
    box = openChooser();
    ASSERT_NE (box, nullptr);
    browser = findInside<juce::FileBrowserComponent> (*box);
    browser->setRoot (picked);
    forgetSettingsFile();
    // Result 1 accepts, with the root moved to the picked folder first.
    box->exitModalState (1);
    EXPECT_TRUE (settle ([&] { return view->settings.folder == picked.getFullPathName(); }));
    EXPECT_TRUE (settingsFile().existsAsFile());

    // A chooser still open when the view goes closes with it and answers into nothing.
    ASSERT_NE (openChooser(), nullptr);
    forgetSettingsFile();
    // Destroying the view must close its chooser, and the answer must write nothing.
    view.reset();
    EXPECT_TRUE (settle ([] { return findOnDesktop<juce::FileChooserDialogBox>() == nullptr; }));
    pumpMessagesFor (100);
    EXPECT_FALSE (settingsFile().existsAsFile());
}

TEST_F (ImplMenuDisplay, AboutBoxAndThemeItemOpenWithoutWriting)
{
    forgetSettingsFile();
    // Item 51 is the About box, shown as an info alert with one OK button.
    view->handleMainMenuResult (51);

    juce::AlertWindow* about = nullptr;
    ASSERT_TRUE (settle ([&] { return (about = findOnDesktop<juce::AlertWindow> (juce::String::fromUTF8 (u8"NÚVARO"))) != nullptr; }));
    EXPECT_EQ (about->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    ASSERT_EQ (about->getNumButtons(), 1);
    EXPECT_EQ (about->getButton (0)->getButtonText(), "OK");
    about->exitModalState (0);
    EXPECT_TRUE (settle ([] { return findOnDesktop<juce::AlertWindow>() == nullptr; }));

    const auto before = juce::Desktop::getInstance().getNumComponents();
    // Item 5, the theme item, opens another popup, seen as a new desktop window, then dismissed.
    view->handleMainMenuResult (5);
    EXPECT_TRUE (settle ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessagesFor (50);

    EXPECT_FALSE (settingsFile().existsAsFile());
}
