/*
 * Builds the right-click main menu from the current settings, source and window state, and carries
 * out the item the user picks once the asynchronous menu answers. Menu and folder-chooser answers
 * reach the view only through a weak reference, so an answer that arrives after the view is gone
 * does nothing. Each changed setting is saved right after it changes, and a change of source goes
 * through startSource. A request for the audio-input dialog that comes while a source job runs is
 * held until that job's outcome is applied. The input-device dialog, the recordings-folder chooser
 * and the About box are launched from here too.
 */
#include "ui/Impl.h"

#include "platform/FileManager.h"
#include "platform/LoadedLibrary.h"
#include "ui/DialogPlacement.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <lame/lame.h>

namespace nuv
{

namespace
{

// Texts with accents come in as u8 literals; this reads their bytes as UTF-8 so the characters
// show as written.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A target loudness offered under "Al terminar de grabar", and the text added after its label; an
// empty suffix adds nothing.
struct FinalVolumePreset
{
    int lufs;
    const char* suffix;
};

// Menu order, not loudness order: the usual streaming level comes first.
constexpr FinalVolumePreset finalVolumePresets[] = {
    { -14, "  (Spotify / YouTube)" },
    { -11, "" },
    { -9, "  (fuerte / club)" },
    { -16, "  (Apple)" },
};

// Loudness targets for the history, in menu order; entry i answers as firstHistoryTargetId + i.
constexpr int historyTargetPresets[] = { -14, -16, -9, -23 };

// Ids the popup menu returns. Zero is left unused because a dismissed JUCE popup answers 0. The
// two preset ranges take numPresets ids each (20 to 23 and 40 to 43), so no other id may fall
// inside them.
enum MenuId
{
    pcOutputId = 1,
    audioInputId = 2,
    chooseInputId = 3,
    themeId = 5,
    normalizeId = 10,
    mp3Id = 11,
    wavId = 12,
    keepOriginalId = 13,
    chooseFolderId = 14,
    openFolderId = 15,
    markerId = 16,
    onlyUpId = 17,
    firstFinalVolumeId = 20,
    pinnedId = 30,
    dockedId = 31,
    bigId = 32,
    firstHistoryTargetId = 40,
    aboutId = 51,
    closeId = 52
};

// Length of both preset tables. The loops that build the items and the range checks on the answer
// both use it, so each table needs at least this many entries.
constexpr int numPresets = 4;

} // namespace

//==============================================================================
juce::PopupMenu Impl::createMainMenu() const
{
    // The tick follows settings.source. "Elegir la entrada" is enabled only while the audio input
    // is the source.
    juce::PopupMenu sourceMenu;
    sourceMenu.addItem (pcOutputId, utf8 (u8"Audio de la PC (todo lo que suena)"), true, settings.source == 0);
    sourceMenu.addItem (audioInputId, utf8 (u8"Entrada de audio (micrófono / interfaz)"), true, settings.source == 1);
    sourceMenu.addItem (chooseInputId, utf8 (u8"Elegir la entrada…"), settings.source == 1, false);

    juce::PopupMenu finishMenu;
    finishMenu.addItem (normalizeId, utf8 (u8"Volumen automático al terminar"), true, settings.normalize);

    // For the first preset the label reads "   Volumen final -14 LUFS  (Spotify / YouTube)". The
    // items are greyed out while automatic volume is off, and the tick needs the saved target to
    // equal the preset exactly.
    for (int i = 0; i < numPresets; ++i)
    {
        const auto& preset = finalVolumePresets[i];
        finishMenu.addItem (firstFinalVolumeId + i,
                            "   Volumen final " + juce::String (preset.lufs) + " LUFS" + utf8 (preset.suffix),
                            settings.normalize,
                            settings.target == (double) preset.lufs);
    }

    finishMenu.addItem (onlyUpId, "   Solo subir (no bajar lo que ya suena fuerte)", settings.normalize, settings.onlyUp);
    finishMenu.addSeparator();
    finishMenu.addItem (mp3Id, "Guardar MP3 320 kbps", true, settings.mp3);
    finishMenu.addItem (wavId, "Guardar WAV 24-bit", true, settings.wav);
    finishMenu.addItem (keepOriginalId, utf8 (u8"Guardar también la grabación original"), true, settings.keepOriginal);

    juce::PopupMenu historyMenu;

    for (int i = 0; i < numPresets; ++i)
        historyMenu.addItem (firstHistoryTargetId + i,
                             juce::String (historyTargetPresets[i]) + " LUFS",
                             true,
                             settings.meterTarget == (double) historyTargetPresets[i]);

    // Without a window control the window items are disabled, and the && keeps isPinned and
    // isDocked from being called on a null pointer.
    const bool hasWindow = windowControl != nullptr;
    const bool stripLayout = ! Layout::isBigLook ((float) getHeight());

    juce::PopupMenu windowMenu;
    windowMenu.addItem (pinnedId, "Siempre encima", hasWindow, hasWindow && windowControl->isPinned());
    windowMenu.addItem (dockedId, "Pegar arriba de la pantalla (franja)", hasWindow, hasWindow && windowControl->isDocked());
    // The label names the look that this item, like the F key, switches to.
    windowMenu.addItem (bigId, stripLayout ? "Ver grande  (F)" : "Ver como franja  (F)", hasWindow, false);

    juce::PopupMenu menu;
    // With no source name yet, the submenu title shows the source error instead.
    menu.addSubMenu ("Fuente: " + (sourceName.isNotEmpty() ? sourceName : sourceError), sourceMenu);
    menu.addSeparator();
    menu.addSubMenu ("Al terminar de grabar", finishMenu);
    menu.addItem (chooseFolderId, utf8 (u8"Carpeta de grabaciones…"), true, false);
    menu.addItem (openFolderId, "Abrir la carpeta de grabaciones", true, false);
    // A marker can be added only while a recording runs.
    menu.addItem (markerId, "Poner una marca  (M)", recorder.recording.load(), false);
    menu.addSeparator();
    menu.addSubMenu ("Objetivo en el historial", historyMenu);
    menu.addSubMenu ("Ventana", windowMenu);
    menu.addItem (themeId, utf8 (u8"Tema…  (T)"), true, false);
    menu.addSeparator();
    menu.addItem (aboutId, utf8 (u8"Acerca de NÚVARO"), true, false);
    menu.addItem (closeId, utf8 (u8"Cerrar NÚVARO"), hasWindow, false);
    return menu;
}

// The menu opens at the mouse. The weak reference lets a menu answered after the view is destroyed
// fall through harmlessly.
void Impl::showMainMenu()
{
    JUCE_ASSERT_MESSAGE_THREAD

    createMainMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                    [weak = juce::WeakReference<Impl> (this)] (int id) { onMainMenuResult (weak, id); });
}

void Impl::onMainMenuResult (juce::WeakReference<Impl> view, int id)
{
    if (auto* v = view.get())
        v->handleMainMenuResult (id);
}

void Impl::handleMainMenuResult (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto save = [this] { settings.save(); };

    switch (id)
    {
        case pcOutputId:
        case audioInputId:
        case chooseInputId:
        {
            // chooseInputId counts as the audio input. Its item is enabled only when that is
            // already the source, so it never restarts the source.
            const int chosen = id == pcOutputId ? 0 : 1;

            // The source that already runs is left running: a restart would end the recording
            // and throw away the loudness measured so far, for nothing.
            if ((chosen == 0) != (settings.source == 0))
            {
                settings.source = chosen;
                save();
                startSource();
            }

            // The dialog works the device manager, which a start still under way is using.
            if (id == chooseInputId)
            {
                // The held request is picked up when applySourceOutcome applies this job's result.
                if (sourceStarting)
                    inputDialogAfterStart = true;
                else
                    showAudioInputDialog();
            }

            return;
        }

        case themeId:
            showThemeMenu();
            return;

        case normalizeId:       settings.normalize = ! settings.normalize;         save(); return;
        case mp3Id:             settings.mp3 = ! settings.mp3;                     save(); return;
        case wavId:             settings.wav = ! settings.wav;                     save(); return;
        case keepOriginalId:    settings.keepOriginal = ! settings.keepOriginal;   save(); return;
        case onlyUpId:          settings.onlyUp = ! settings.onlyUp;               save(); return;

        case chooseFolderId:
            // Written before the chooser answers: a cancelled chooser writes nothing more.
            save();
            launchFolderChooser();
            return;

        case openFolderId:
        {
            // The folder is created first so that the file manager has a folder to reveal.
            const auto folder = settings.getRecordingsFolder();
            folder.createDirectory();
            FileManager::reveal (folder);
            save();
            return;
        }

        case markerId:
            addMarker();
            save();
            return;

        case pinnedId:
        case dockedId:
        case bigId:
            if (windowControl != nullptr)
            {
                if (id == pinnedId)
                    windowControl->setPinned (! windowControl->isPinned());
                else if (id == dockedId)
                    windowControl->setDocked (! windowControl->isDocked());
                else
                    windowControl->setBig (! Layout::isBigLook ((float) getHeight()));
            }

            save();
            return;

        case aboutId:
            showAboutBox();
            return;

        case closeId:
            if (windowControl != nullptr)
                windowControl->requestClose();

            return;

        default:
            break;
    }

    // The preset ids are handled after the switch by offset. For example, id 22 gives index 2,
    // which sets a target of -9 LUFS.
    if (id >= firstFinalVolumeId && id < firstFinalVolumeId + numPresets)
    {
        settings.target = finalVolumePresets[id - firstFinalVolumeId].lufs;
        save();
    }
    else if (id >= firstHistoryTargetId && id < firstHistoryTargetId + numPresets)
    {
        // For example, id 41 gives index 1, which sets a history target of -16 LUFS.
        settings.meterTarget = historyTargetPresets[id - firstHistoryTargetId];
        save();
    }
}

//==============================================================================
void Impl::showAudioInputDialog()
{
    // Offers one or two input channels and no outputs. MIDI choices are hidden, channels are shown
    // as stereo pairs, and the advanced options are not hidden behind a button.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 1, 2, 0, 0, false, false, true, false);
    selector->setSize (520, 360);

    // The selector applies each change to the device manager at once, so closing the dialog
    // needs no answer; the dialog owns and deletes the selector.
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = utf8 (u8"NÚVARO - Entrada de audio");
    options.dialogBackgroundColour = juce::Colour (0xff15131f);
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    // The dialog is kept on screen only when launchAsync actually returned one.
    if (auto* dialog = options.launchAsync())
        DialogPlacement::keepOnScreen (*dialog);
}

void Impl::launchFolderChooser()
{
    // The chooser is kept in a member so it outlives this call until its asynchronous answer
    // comes. It starts at the current recordings folder, has no file pattern and uses the native
    // dialog.
    folderChooser = std::make_unique<juce::FileChooser> ("Carpeta para tus grabaciones",
                                                         settings.getRecordingsFolder(),
                                                         juce::String(),
                                                         true,
                                                         false,
                                                         nullptr);

    // The open mode combined with canSelectDirectories makes the user pick a folder rather than a
    // file.
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [weak = juce::WeakReference<Impl> (this)] (const juce::FileChooser& chooser)
                                {
                                    onFolderChooserResult (weak, chooser);
                                });
}

void Impl::onFolderChooserResult (juce::WeakReference<Impl> view, const juce::FileChooser& chooser)
{
    if (auto* v = view.get())
        v->onFolderChosen (chooser);
}

void Impl::onFolderChosen (const juce::FileChooser& chooser)
{
    applyChosenFolder (chooser.getResult());
}

// A chosen directory becomes the recordings folder and is written straight away; anything else
// changes nothing.
void Impl::applyChosenFolder (const juce::File& chosen)
{
    // A cancelled chooser gives an empty file, which is no directory either.
    if (! chosen.isDirectory())
        return;

    settings.folder = chosen.getFullPathName();
    settings.save();
}

//==============================================================================
juce::String Impl::getMp3LibraryName()
{
    // The encoder's own file as this build loads it; built in statically, it has none of its own.
    const auto name = LoadedLibrary::getFileNameHolding (reinterpret_cast<const void*> (&lame_init));
    // When no file name is found for the code holding lame_init, the plain library name is used.
    return name.isNotEmpty() ? name : juce::String ("libmp3lame");
}

// Lines are joined with newlines, and each empty entry leaves a blank line between paragraphs.
juce::String Impl::getAboutText()
{
    juce::StringArray lines;
    lines.add (utf8 (u8"Medidor, visuales y grabador del audio de tu PC."));
    lines.add ({});
    lines.add (utf8 (u8"Graba solo cuando tú pulsas REC. Graba únicamente audio propio o con permiso."));
    lines.add ({});
    // The maker's web address would close the text; no address is known for it, and an invented
    // one would send users to whoever holds that name.
    lines.add ("MP3: LAME (LGPL) como " + getMp3LibraryName() + " aparte.");
    return lines.joinIntoString ("\n");
}

void Impl::showAboutBox()
{
    const auto options = juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::InfoIcon,
                                                                 utf8 (u8"NÚVARO"),
                                                                 getAboutText(),
                                                                 "OK",
                                                                 this);
    // No callback is given: the only button, OK, just closes the box.
    juce::AlertWindow::showAsync (options, static_cast<juce::ModalComponentManager::Callback*> (nullptr));
    DialogPlacement::keepNewAlertOnScreen();
}

} // namespace nuv
