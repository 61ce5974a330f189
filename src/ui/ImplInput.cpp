#include "ui/Impl.h"

#include "platform/DetectableAutoRepeat.h"
#include "platform/FileManager.h"

#include <cwctype>

namespace nuv
{

Layout Impl::computeLayout() const noexcept
{
    return Layout::compute ((float) getWidth(), (float) getHeight());
}

namespace
{

int findSmallButton (const Layout& layout, juce::Point<float> p) noexcept
{
    for (int i = 0; i < 3; ++i)
        if (Layout::contains (Layout::getSmallButton (layout.rec, i), p))
            return i;

    return -1;
}

} // namespace

bool Impl::revealSavedFile()
{
    // The success rows of the REC panel last as long as the newest status message.
    if (! lastResult.ok || ! isBeforeExpiry (toastExpiry))
        return false;

    const auto path = getSavedFile (lastResult);

    // A result without any path has nothing to show; the click is still the panel's.
    if (juce::File::isAbsolutePath (path))
        FileManager::reveal (juce::File (path));

    return true;
}

void Impl::mouseMove (const juce::MouseEvent& e)
{
    const auto layout = computeLayout();
    const auto p = e.position;
    const auto over = Layout::contains (Layout::getRecButton (layout.rec, Layout::isBigLook ((float) getHeight())), p);
    const auto button = findSmallButton (layout, p);

    if (over != recHover || button != hoveredButton)
    {
        recHover = over;
        hoveredButton = button;
        repaint();
    }

    setMouseCursor (over || button >= 0 ? juce::MouseCursor::PointingHandCursor
                                        : juce::MouseCursor::NormalCursor);
}

void Impl::mouseExit (const juce::MouseEvent&)
{
    recHover = false;
    hoveredButton = -1;
    repaint();
}

void Impl::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;

    if (e.mods.isRightButtonDown())
    {
        showMainMenu();
        return;
    }

    const auto layout = computeLayout();
    const auto p = e.position;
    const auto bigLook = Layout::isBigLook ((float) getHeight());

    if (Layout::contains (Layout::getRecButton (layout.rec, bigLook), p))
    {
        toggleRecording();
        return;
    }

    switch (findSmallButton (layout, p))
    {
        case 0:
            showThemeMenu();
            return;

        case 1:
            if (windowControl != nullptr)
                windowControl->setBig (! bigLook);

            return;

        case 2:
            showMainMenu();
            return;

        default:
            break;
    }

    if (Layout::contains (layout.rec, p) && revealSavedFile())
        return;

    if (Layout::contains (bigLook ? layout.loudnessPanel : layout.loudnessStrip, p))
    {
        const juce::ScopedLock sl (analyser.lock);
        analyser.reset();
        showStatus ("Loudness reiniciado", false, 1500);
        return;
    }

    auto* top = getTopLevelComponent();
    dragger.startDraggingComponent (top, e.getEventRelativeTo (top));
    dragging = true;
}

void Impl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // The docked strip stays where the window put it.
    if (windowControl != nullptr && windowControl->isDocked())
        return;

    auto* top = getTopLevelComponent();
    dragger.dragComponent (top, e.getEventRelativeTo (top), nullptr);
}

void Impl::parentHierarchyChanged()
{
    // The key repeat filter tells a held key from a new press by the order of the key events
    // alone, which takes a display that sends a release only when a key really goes up.
    if (getPeer() != nullptr)
        DetectableAutoRepeat::enable();
}

bool Impl::keyPressed (const juce::KeyPress& key)
{
    return handleCommandKey ((juce::juce_wchar) std::towupper ((std::wint_t) key.getTextCharacter()));
}

bool Impl::handleCommandKey (juce::juce_wchar key)
{
    if (key != 'R' && key != 'M' && key != 'T' && key != 'F')
        return false;

    if (key == 'F' && windowControl == nullptr)
        return false;

    // Auto-repeat would start and stop recordings, pile up markers and flip the window back and
    // forth for as long as the key is held.
    if (! keyRepeats.press (key))
        return true;

    switch (key)
    {
        case 'R':
            toggleRecording();
            break;

        case 'M':
            addMarker();
            break;

        case 'T':
            switchTheme ((currentTheme + 1) % numThemes);
            break;

        default:
            windowControl->setBig (! Layout::isBigLook ((float) getHeight()));
            break;
    }

    return true;
}

bool Impl::keyStateChanged (bool)
{
    releaseKeysUp();
    return false;
}

void Impl::releaseKeysUp()
{
    if (isKeyDown != nullptr)
        keyRepeats.releaseKeysUp (isKeyDown);
    else if (getPeer() != nullptr)   // the framework's key state comes from the display we are shown on
        keyRepeats.releaseKeysUp (isCommandKeyDown);
}

bool Impl::isCommandKeyDown (juce::juce_wchar key)
{
    // The framework's key state of a letter is kept under its lower case.
    return juce::KeyPress::isKeyCurrentlyDown ((int) std::towlower ((std::wint_t) key));
}

} // namespace nuv
