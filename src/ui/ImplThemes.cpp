#include "ui/Impl.h"

#include "ui/ThemePreview.h"

namespace nuv
{

Theme Impl::getThemeColours() const
{
    const auto& themes = getThemes();

    if (themeFade >= 1.0f)
        return themes[(size_t) currentTheme];

    return blendThemes (themes[(size_t) previousTheme], themes[(size_t) currentTheme], themeFade);
}

void Impl::switchTheme (int index)
{
    // A switch during a fade starts afresh from the old target's full colours; the next tick
    // repaints.
    previousTheme = currentTheme;
    currentTheme = index;
    themeFade = 0.0f;
    settings.theme = index;
    settings.save();
}

juce::PopupMenu Impl::createThemeMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("TEMA  (tecla T)");

    // No tick marks: the current theme's swatch has the thicker outline.
    for (int i = 0; i < numThemes; ++i)
        menu.addCustomItem (100 + i, std::make_unique<ThemePreview> (i, i == currentTheme), nullptr, {});

    return menu;
}

void Impl::showThemeMenu()
{
    auto menu = createThemeMenu();

    // A menu still open when the view goes at shutdown answers into nothing.
    juce::WeakReference<Impl> weakThis (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [weakThis] (int result)
                        {
                            if (auto* view = weakThis.get())
                                view->handleThemeMenuResult (result);
                        });
}

void Impl::handleThemeMenuResult (int result)
{
    if (result < 100 || result >= 100 + numThemes)
        return;

    switchTheme (result - 100);
}

} // namespace nuv
