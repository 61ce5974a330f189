/*
 * Checks the main menu of nuv::Impl without showing it. createMainMenu is either turned into text
 * by describe or searched by id with findItem, and handleMainMenuResult is called with an id as if
 * that item had been chosen. Tests delete the settings file before a choice, so its existence
 * afterwards, or storedSettings reading it back, shows whether and what the choice wrote.
 * FakeWindowControl records each window call as text so a whole sequence compares as one string.
 * The static result handlers are also checked through a WeakReference after the view is destroyed.
 */
#include "ui/Impl.h"
#include "support/MessagePump.h"
#include "support/QuietView.h"
#include "support/NoSoundServer.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <optional>

namespace
{

juce::String utf8 (const char* text)
{
    // Reads the bytes as UTF-8, so accented text compares equal to the menu's strings.
    return juce::String::fromUTF8 (text);
}

/** The menu as text: one line per entry, submenus indented under their title.
    "[12] Guardar WAV 24-bit" is an item, "x" after the id marks a tick and "-" a disabled item,
    "> title" a submenu and "---" a separator.
*/
juce::String describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::String text;

    // The iterator walks only this level; the recursion below adds the indentation for submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            text << indent << "---\n";
        }
        else if (item.subMenu != nullptr)
        {
            text << indent << (item.isEnabled ? "" : "- ") << "> " << item.text << "\n"
                 << describe (*item.subMenu, indent + "    ");
        }
        else
        {
            text << indent << "[" << item.itemID << (item.isTicked ? " x" : "") << (item.isEnabled ? "" : " -") << "] "
                 << item.text << "\n";
        }
    }

    return text;
}

struct Entry
{
    juce::String text;
    // Both flags start false, matching an item that is disabled and unticked.
    bool enabled = false;
    bool ticked = false;
};

std::optional<Entry> findItem (const juce::PopupMenu& menu, int id)
{
    // Searches into submenus too. Submenu titles are skipped even when their id matches, the first
    // matching item wins, and nullopt means no such item.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID == id && item.subMenu == nullptr)
            return Entry { item.text, item.isEnabled, item.isTicked };

    return std::nullopt;
}

juce::String firstLine (const juce::PopupMenu& menu)
{
    juce::PopupMenu::MenuItemIterator it (menu);
    // The text of the first entry, even if it is a submenu title; an empty string for an empty
    // menu.
    return it.next() ? it.getItem().text : juce::String();
}

// Records each call in order. setPinned and setDocked also store the value that isPinned and
// isDocked return, while setBig only records.
class FakeWindowControl final : public nuv::WindowControl
{
public:
    void setPinned (bool on) override       { pinned = on; calls.add ("setPinned " + juce::String ((int) on)); }
    bool isPinned() const override          { return pinned; }
    void setDocked (bool on) override       { docked = on; calls.add ("setDocked " + juce::String ((int) on)); }
    bool isDocked() const override          { return docked; }
    void setBig (bool on) override          { calls.add ("setBig " + juce::String ((int) on)); }
    void requestClose() override            { calls.add ("requestClose"); }

    bool pinned = false;
    bool docked = false;
    juce::StringArray calls;
};

class ImplMenu : public TempHomeTest
{
protected:
    /** A quiet view on the audio input (no device here, so no wait for a capture start), with
        the settings at their defaults apart from the source.
    */
    std::unique_ptr<nuv::Impl> makeView()
    {
        return makeQuietView();
    }

    static juce::File settingsFile()        { return Settings::getSettingsFile(); }

    /** Forgets the written settings, so that the next write shows. */
    static void forgetSettingsFile()        { ASSERT_TRUE (settingsFile().deleteFile()); }

    // Loads a fresh Settings from disk, so tests compare what was written rather than the view's
    // copy in memory.
    static Settings storedSettings()
    {
        Settings s;
        s.load();
        return s;
    }

    NoSoundServer noSoundServer;
};

} // namespace

TEST_F (ImplMenu, WholeMenuForTheDefaultSettings)
{
    auto view = makeView();
    // The view starts from default settings, with only the source name and a window that is
    // already pinned added.
    view->settings = Settings();
    view->sourceName = "Altavoces";
    FakeWindowControl window;
    window.pinned = true;
    view->setWindowControl (&window);

    // The source is 0, so item 3 is disabled; no recording runs, so marker item 16 is disabled;
    // the window is pinned, so 30 is ticked. The three spaces after "] " on the volume lines
    // belong to the item text itself.
    const auto expected = utf8 (u8R"(> Fuente: Altavoces
    [1 x] Audio de la PC (todo lo que suena)
    [2] Entrada de audio (micrófono / interfaz)
    [3 -] Elegir la entrada…
---
> Al terminar de grabar
    [10 x] Volumen automático al terminar
    [20 x]    Volumen final -14 LUFS  (Spotify / YouTube)
    [21]    Volumen final -11 LUFS
    [22]    Volumen final -9 LUFS  (fuerte / club)
    [23]    Volumen final -16 LUFS  (Apple)
    [17 x]    Solo subir (no bajar lo que ya suena fuerte)
    ---
    [11 x] Guardar MP3 320 kbps
    [12 x] Guardar WAV 24-bit
    [13 x] Guardar también la grabación original
[14] Carpeta de grabaciones…
[15] Abrir la carpeta de grabaciones
[16 -] Poner una marca  (M)
---
> Objetivo en el historial
    [40 x] -14 LUFS
    [41] -16 LUFS
    [42] -9 LUFS
    [43] -23 LUFS
> Ventana
    [30 x] Siempre encima
    [31] Pegar arriba de la pantalla (franja)
    [32] Ver grande  (F)
[5] Tema…  (T)
---
[51] Acerca de NÚVARO
[52] Cerrar NÚVARO
)");

    EXPECT_EQ (describe (view->createMainMenu()), expected);
}

TEST_F (ImplMenu, TicksAndEnabledStatesFollowTheState)
{
    auto view = makeView();

    struct Check
    {
        int id;
        bool enabled, ticked;
    };

    struct Case
    {
        const char* name;
        std::function<void (nuv::Impl&)> set;
        std::vector<Check> checks;
    };

    // Item 3 is enabled only for source 1. A source of 2 ticks neither source item, and a target a
    // few tenths off a preset ticks no preset.
    const Case cases[] = {
        { "audio input", [] (nuv::Impl& v) { v.settings.source = 1; },
          { { 1, true, false }, { 2, true, true }, { 3, true, false } } },
        { "a stored source that is neither", [] (nuv::Impl& v) { v.settings.source = 2; },
          { { 1, true, false }, { 2, true, false }, { 3, false, false } } },
        { "automatic volume off keeps the ticks of the disabled presets",
          [] (nuv::Impl& v) { v.settings.normalize = false; v.settings.target = -9.0; v.settings.onlyUp = true; },
          { { 10, true, false }, { 20, false, false }, { 22, false, true }, { 17, false, true } } },
        { "targets between the presets tick none",
          [] (nuv::Impl& v) { v.settings.target = -14.5; v.settings.meterTarget = -13.9; },
          { { 20, true, false }, { 21, true, false }, { 22, true, false }, { 23, true, false },
            { 40, true, false }, { 41, true, false }, { 42, true, false }, { 43, true, false } } },
        { "history target -23", [] (nuv::Impl& v) { v.settings.meterTarget = -23.0; },
          { { 40, true, false }, { 43, true, true } } },
        { "formats and the raw recording off",
          [] (nuv::Impl& v) { v.settings.mp3 = false; v.settings.wav = false; v.settings.keepOriginal = false; v.settings.onlyUp = false; },
          { { 11, true, false }, { 12, true, false }, { 13, true, false }, { 17, true, false } } },
        { "no window control: window items and close disabled, never ticked", [] (nuv::Impl&) {},
          { { 30, false, false }, { 31, false, false }, { 32, false, false }, { 52, false, false },
            { 14, true, false }, { 15, true, false }, { 5, true, false }, { 51, true, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from default settings, so no case leaks into the next.
        view->settings = Settings();
        c.set (*view);
        const auto menu = view->createMainMenu();

        for (const auto& check : c.checks)
        {
            const auto item = findItem (menu, check.id);
            ASSERT_TRUE (item.has_value()) << check.id;
            EXPECT_EQ (item->enabled, check.enabled) << check.id;
            EXPECT_EQ (item->ticked, check.ticked) << check.id;
        }
    }
}

TEST_F (ImplMenu, SourceLineAndViewItemFollowTheirState)
{
    auto view = makeView();

    const struct
    {
        const char* name;
        const char* error;
        const char* line;
    } sources[] = {
        { "", "", "Fuente: " },
        { "", "No se pudo abrir el audio del sistema", "Fuente: No se pudo abrir el audio del sistema" },
        { "Monitor", "algo", "Fuente: Monitor" },
    };

    for (const auto& s : sources)
    {
        view->sourceName = s.name;
        view->sourceError = s.error;
        EXPECT_EQ (firstLine (view->createMainMenu()), juce::String (s.line));
    }

    FakeWindowControl window;
    window.docked = true;
    view->setWindowControl (&window);

    // A height of 259 still offers "Ver grande" and 260 offers "Ver como franja", so the text
    // changes between those two heights.
    view->setSize (1600, 259);
    auto menu = view->createMainMenu();
    EXPECT_EQ (findItem (menu, 32)->text, "Ver grande  (F)");
    // Docked ticks item 31; pinned is false, so 30 is not ticked.
    EXPECT_TRUE (findItem (menu, 31)->ticked);
    EXPECT_FALSE (findItem (menu, 30)->ticked);
    // Close is enabled once a window control is set.
    EXPECT_TRUE (findItem (menu, 52)->enabled);

    view->setSize (1600, 260);
    EXPECT_EQ (findItem (view->createMainMenu(), 32)->text, "Ver como franja  (F)");
}

TEST_F (ImplMenu, SettingChoicesChangeTheirFieldAndWrite)
{
    auto view = makeView();

    struct Case
    {
        int id;
        std::function<void (Settings&)> expect;
    };

    const Case cases[] = {
        { 10, [] (Settings& s) { s.normalize = false; } },
        { 11, [] (Settings& s) { s.mp3 = false; } },
        { 12, [] (Settings& s) { s.wav = false; } },
        { 13, [] (Settings& s) { s.keepOriginal = false; } },
        { 17, [] (Settings& s) { s.onlyUp = false; } },
        { 20, [] (Settings& s) { s.target = -14.0; } },
        { 21, [] (Settings& s) { s.target = -11.0; } },
        { 22, [] (Settings& s) { s.target = -9.0; } },
        { 23, [] (Settings& s) { s.target = -16.0; } },
        { 40, [] (Settings& s) { s.meterTarget = -14.0; } },
        { 41, [] (Settings& s) { s.meterTarget = -16.0; } },
        { 42, [] (Settings& s) { s.meterTarget = -9.0; } },
        { 43, [] (Settings& s) { s.meterTarget = -23.0; } },
    };

    const auto fields = [] (const Settings& s)
    {
        juce::String text;
        // All fields are packed into one string, so a mismatch shows every field at once.
        return text << s.source << " " << (int) s.normalize << (int) s.onlyUp << (int) s.wav << (int) s.mp3
                                       << (int) s.keepOriginal << " " << s.target << " " << s.meterTarget << " " << s.folder;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        view->settings = Settings();
        // -12 is not a preset, so every preset choice here is a real change.
        view->settings.target = -12.0;
        view->settings.meterTarget = -12.0;
        // The expected settings are the starting ones with only the field of this case changed.
        auto expected = view->settings;
        c.expect (expected);
        forgetSettingsFile();

        view->handleMainMenuResult (c.id);

        EXPECT_EQ (fields (view->settings), fields (expected));
        EXPECT_EQ (fields (storedSettings()), fields (expected));

        // Each preset ticks itself the next time the menu opens.
        if (c.id >= 20)
            EXPECT_TRUE (findItem (view->createMainMenu(), c.id)->ticked);
    }

    // A toggle chosen twice is back where it started.
    view->handleMainMenuResult (10);
    view->handleMainMenuResult (10);
    EXPECT_TRUE (view->settings.normalize);
    EXPECT_TRUE (storedSettings().normalize);
}

TEST_F (ImplMenu, ChoicesThatChangeNoSettingStillWriteExceptAboutCloseAndNothing)
{
    auto view = makeView();
    FakeWindowControl window;

    struct Case
    {
        int id;
        bool withWindow;
        int height;
        bool writes;
        const char* calls;
    };

    const Case cases[] = {
        { 16, false, 130, true, "" },           // no recording runs: no marker, still written
        { 30, true, 130, true, "setPinned 1" },
        { 31, true, 130, true, "setDocked 1" },
        { 32, true, 130, true, "setBig 1" },
        { 32, true, 260, true, "setBig 0" },
        { 30, false, 130, true, "" },
        { 31, false, 130, true, "" },
        { 32, false, 130, true, "" },
        { 52, true, 130, false, "requestClose" },
        { 52, false, 130, false, "" },
        { 0, true, 130, false, "" },            // dismissed
        { 4, true, 130, false, "" },
        { 18, true, 130, false, "" },
        { 24, true, 130, false, "" },
        { 44, true, 130, false, "" },
        { 100, true, 130, false, "" },
        { -1, true, 130, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.withWindow ? " with window" : " without window"));
        // Resetting the fake clears its calls and its pinned and docked flags.
        window = {};
        view->setWindowControl (c.withWindow ? &window : nullptr);
        view->setSize (1600, c.height);
        const auto before = view->settings.target;
        forgetSettingsFile();

        view->handleMainMenuResult (c.id);

        EXPECT_EQ (settingsFile().existsAsFile(), c.writes);
        EXPECT_EQ (window.calls.joinIntoString (", "), juce::String (c.calls));
        // No choice here may move the loudness target.
        EXPECT_EQ (view->settings.target, before);
    }

    // The pinned and docked items turn the window's present state around.
    window = {};
    window.pinned = true;
    window.docked = true;
    view->setWindowControl (&window);
    // Pinned and docked were both true, so each item asks for false.
    view->handleMainMenuResult (30);
    view->handleMainMenuResult (31);
    EXPECT_EQ (window.calls.joinIntoString (", "), "setPinned 0, setDocked 0");
}

TEST_F (ImplMenu, MarkerItemMarksTheRunningRecording)
{
    auto view = makeView();
    // Starts a recording, which enables marker item 16.
    view->toggleRecording();
    ASSERT_TRUE (view->recorder.recording.load());
    EXPECT_TRUE (findItem (view->createMainMenu(), 16)->enabled);
    forgetSettingsFile();

    view->handleMainMenuResult (16);

    EXPECT_EQ (view->recorder.markerSeconds.size(), 1u);
    // One marker at zero seconds, shown as minutes and seconds.
    EXPECT_EQ (view->toastText, "Marca 1 en 00:00");
    EXPECT_TRUE (settingsFile().existsAsFile());
}

TEST_F (ImplMenu, SourceChoicesWriteAndRestartTheSource)
{
    auto view = makeView();

    view->sourceName = "antes";
    forgetSettingsFile();

    // Choosing the PC's output writes at once; the restart runs off the message thread, so the
    // test pumps until sourceStarting clears.
    view->handleMainMenuResult (1);
    EXPECT_EQ (view->settings.source, 0);
    EXPECT_EQ (storedSettings().source, 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->sourceStarting; }, patientMs));
    // No sound server answers here, so opening the system audio fails and its error becomes the
    // source line.
    EXPECT_EQ (view->loopback.getLastError(), "No se pudo abrir el audio del sistema");
    EXPECT_EQ (firstLine (view->createMainMenu()), "Fuente: No se pudo abrir el audio del sistema");
    EXPECT_TRUE (findItem (view->createMainMenu(), 1)->ticked);
    // With source 0, "Elegir la entrada…" stays disabled.
    EXPECT_FALSE (findItem (view->createMainMenu(), 3)->enabled);

    forgetSettingsFile();
    // Choosing the input stores source 1.
    view->handleMainMenuResult (2);
    EXPECT_EQ (storedSettings().source, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->sourceStarting; }, patientMs));
    EXPECT_EQ (view->sourceError, "No hay entrada de audio");
    EXPECT_EQ (firstLine (view->createMainMenu()), "Fuente: No hay entrada de audio");
}

TEST_F (ImplMenu, ChoosingTheSourceThatRunsChangesNothing)
{
    const struct
    {
        const char* what;
        int source, id;
    } cases[] = {
        { "the PC's output again", 0, 1 },
        { "the audio input again", 1, 2 },
        { "another value that means the input", 2, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case uses a new view whose recording is on, to show that a choice that changes
        // nothing does not stop it.
        auto view = makeView();
        view->settings.source = c.source;
        view->sourceName = "Altavoces";
        view->toggleRecording();
        ASSERT_TRUE (view->recorder.recording.load());
        forgetSettingsFile();

        view->handleMainMenuResult (c.id);

        EXPECT_TRUE (view->recorder.recording.load());
        EXPECT_FALSE (view->isStatusShowing());
        EXPECT_EQ (view->settings.source, c.source);
        EXPECT_EQ (view->sourceName, "Altavoces");
        // No change means no write, with the source name and the status left as they were.
        EXPECT_FALSE (settingsFile().existsAsFile());
        view->toggleRecording();
    }
}

TEST_F (ImplMenu, OpenFolderCreatesTheRecordingsFolderShowsItAndWrites)
{
    // The file manager is a script that notes what it was asked to show.
    const auto bin = scratch().getChildFile ("bin");
    const auto shown = scratch().getChildFile ("shown.txt");
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    // The script writes its first argument to shown.txt, so the test can read which path the view
    // asked to open.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + shown.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    // No file manager answers on the bus, so the folder goes to xdg-open.
    const auto bus = bin.getChildFile ("gdbus");
    ASSERT_TRUE (bus.replaceWithText ("#!/bin/sh\nexit 1\n", false, false, "\n"));
    ASSERT_TRUE (bus.setExecutePermission (true));
    // Puts the scripts first on PATH so the view finds them before the system tools.
    ScopedVariable path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");

    auto view = makeView();

    const auto nested = scratch().getChildFile ("a").getChildFile ("b").getChildFile ("c");

    const std::pair<juce::String, juce::File> cases[] = {
        { {}, tempHome.getMusic().getChildFile ("NUVARO Grabaciones") },
        { nested.getFullPathName(), nested },
    };

    for (const auto& [setting, folder] : cases)
    {
        SCOPED_TRACE (folder.getFullPathName());
        view->settings.folder = setting;
        ASSERT_FALSE (folder.exists());
        shown.deleteFile();
        forgetSettingsFile();

        view->handleMainMenuResult (15);

        // The folder exists, and the settings were written, as soon as the handler returns; the
        // opener runs later, hence the wait.
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_TRUE (settingsFile().existsAsFile());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return shown.loadFileAsString().isNotEmpty(); }, patientMs));
        EXPECT_EQ (shown.loadFileAsString(), folder.getFullPathName());
    }
}

TEST_F (ImplMenu, ChosenFolderIsKeptOnlyWhenItIsAnExistingFolder)
{
    auto view = makeView();
    const auto folder = scratch().getChildFile ("Grabaciones nuevas");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = scratch().getChildFile ("nota.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // A default File, a missing path and a regular file are each refused, leaving the folder
    // setting empty and nothing written.
    for (const auto& rejected : { juce::File(), scratch().getChildFile ("no existe"), file })
    {
        SCOPED_TRACE (rejected.getFullPathName());
        forgetSettingsFile();
        view->applyChosenFolder (rejected);
        EXPECT_TRUE (view->settings.folder.isEmpty());
        EXPECT_FALSE (settingsFile().existsAsFile());
    }

    // A chooser that never ran, like a cancelled one, has an empty result.
    juce::FileChooser cancelled ("x");
    // A chooser that was never launched has an empty result, which onFolderChosen ignores.
    view->onFolderChosen (cancelled);
    EXPECT_FALSE (settingsFile().existsAsFile());

    view->applyChosenFolder (folder);
    EXPECT_EQ (view->settings.folder, folder.getFullPathName());
    EXPECT_EQ (storedSettings().folder, folder.getFullPathName());
    // The stored path is resolved back to the same folder when recordings are saved.
    EXPECT_EQ (view->settings.getRecordingsFolder(), folder);
}

TEST_F (ImplMenu, AnswersArrivingAfterTheViewIsGoneDoNothing)
{
    auto view = makeView();
    // The weak reference reads null once the view is destroyed, which is how the static handlers
    // detect that it has gone.
    juce::WeakReference<nuv::Impl> weak (view.get());
    FakeWindowControl window;
    view->setWindowControl (&window);

    // Alive, the answer reaches the view.
    forgetSettingsFile();
    // The static handler reaches the live view just as a real menu answer would.
    nuv::Impl::onMainMenuResult (weak, 11);
    EXPECT_FALSE (view->settings.mp3);
    EXPECT_TRUE (settingsFile().existsAsFile());

    view.reset();
    forgetSettingsFile();

    // After the view is gone, no id, whether a source, toggle, folder, window or close item, may
    // write or call the window.
    for (const int id : { 1, 10, 15, 30, 52 })
        nuv::Impl::onMainMenuResult (weak, id);

    juce::FileChooser chooser ("x");
    nuv::Impl::onFolderChooserResult (weak, chooser);

    EXPECT_FALSE (settingsFile().existsAsFile());
    EXPECT_TRUE (window.calls.isEmpty());
}

TEST (ImplMenuAbout, TextHasItsLinesAndNoTrailingLineFeed)
{
    // The about text has five lines, the second and fourth empty.
    const auto lines = juce::StringArray::fromLines (nuv::Impl::getAboutText());
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[0], "Medidor, visuales y grabador del audio de tu PC.");
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[2], utf8 (u8"Graba solo cuando tú pulsas REC. Graba únicamente audio propio o con permiso."));
    EXPECT_EQ (lines[3], "");
    // The encoder's library as this process loaded it, not a file of another platform.
    const auto library = lines[4].fromFirstOccurrenceOf ("como ", false, false).upToLastOccurrenceOf (" aparte.", false, false);
    EXPECT_EQ (lines[4], "MP3: LAME (LGPL) como " + library + " aparte.");
    EXPECT_TRUE (library.startsWith ("libmp3lame.so")) << library;
    // /proc/self/maps lists the files mapped into this process, so the named library must actually
    // be loaded.
    EXPECT_TRUE (juce::File ("/proc/self/maps").loadFileAsString().contains ("/" + library)) << library;
    EXPECT_FALSE (nuv::Impl::getAboutText().containsChar ('\r'));
    // No carriage returns and no trailing line feed in the text.
    EXPECT_FALSE (nuv::Impl::getAboutText().endsWithChar ('\n'));
}
