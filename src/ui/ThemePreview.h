#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nuv
{

/** One swatch of the theme menu: the theme's own colours (never the cross-faded ones), its name
    and a small wave in its fill. The theme current when the menu opened has a thicker outline.
*/
class ThemePreview final : public juce::PopupMenu::CustomComponent
{
public:
    ThemePreview (int themeIndex, bool isCurrent);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    const int themeIndex;
    const bool isCurrent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemePreview)
};

} // namespace nuv
