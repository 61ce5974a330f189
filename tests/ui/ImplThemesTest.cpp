/*
 * Checks the theme popup menu built by a view from makeQuietView. The menu is one section header
 * followed by one custom ThemePreview swatch per theme, with IDs from 100 up, and no text, tick or
 * submenu. The current theme is marked by the swatch's isCurrent flag.
 */
#include "ui/Impl.h"
#include "ui/ThemePreview.h"
#include "support/QuietView.h"
#include "support/TempHome.h"

class ImplThemesTest : public TempHomeTest
{
};

TEST_F (ImplThemesTest, ThemeMenuIsAHeaderThenOneSwatchPerThemeWithTheCurrentMarked)
{
    auto view = makeQuietView();

    // Also halfway through a fade: the mark is on the fade's target.
    for (auto [previous, current] : { std::pair (4, 1), std::pair (1, 7) })
    {
        view->setTheme (previous);
        view->switchTheme (current);
        auto menu = view->createThemeMenu();
        juce::PopupMenu::MenuItemIterator it (menu);

        ASSERT_TRUE (it.next());
        EXPECT_TRUE (it.getItem().isSectionHeader);
        EXPECT_EQ (it.getItem().text, "TEMA  (tecla T)");

        for (int i = 0; i < numThemes; ++i)
        {
            ASSERT_TRUE (it.next()) << i;
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, 100 + i);
            EXPECT_TRUE (item.text.isEmpty()) << i;
            EXPECT_FALSE (item.isTicked) << "no tick mark: the swatch's outline marks the current theme";
            EXPECT_TRUE (item.isEnabled) << i;
            EXPECT_EQ (item.subMenu, nullptr) << i;

            const auto* preview = dynamic_cast<const nuv::ThemePreview*> (item.customComponent.get());
            ASSERT_NE (preview, nullptr) << i;
            EXPECT_EQ (preview->themeIndex, i);
            EXPECT_EQ (preview->isCurrent, i == current) << i;
        }

        // Nothing follows the last swatch.
        EXPECT_FALSE (it.next());
    }
}
