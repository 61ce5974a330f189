/*
 * Turns packed ARGB numbers into the view's fixed table of named colour sets, and cross-fades any
 * two of them. makeTheme fills a Theme in field order. getThemes builds the table on its first
 * call and hands out the same table every time after. blendThemes mixes two entries of that table
 * colour by colour for a theme change that runs over several frames.
 */
#include "ui/Theme.h"

namespace
{

// The arguments are passed straight into Theme in the order its fields are declared: c0 to c6,
// gradient, g0 to g2, c7, c8, light. Moving a parameter here or a field in the struct swaps
// colours without any compile error. Themes without a gradient pass 0 for g0 to g2; blendThemes
// never uses those values.
Theme makeTheme (const char* name,
                 juce::uint32 c0, juce::uint32 c1, juce::uint32 c2, juce::uint32 c3,
                 juce::uint32 c4, juce::uint32 c5, juce::uint32 c6,
                 bool gradient, juce::uint32 g0, juce::uint32 g1, juce::uint32 g2,
                 juce::uint32 c7, juce::uint32 c8, bool light)
{
    return { name,
             juce::Colour (c0), juce::Colour (c1), juce::Colour (c2), juce::Colour (c3),
             juce::Colour (c4), juce::Colour (c5), juce::Colour (c6),
             gradient, juce::Colour (g0), juce::Colour (g1), juce::Colour (g2),
             juce::Colour (c7), juce::Colour (c8), light };
}

} // namespace

// The order of the entries is the index the settings store. There must be exactly numThemes
// entries: any entry left out would be zero-filled, with a null name.
const std::array<Theme, numThemes>& getThemes()
{
    // A function-local static: built once on first use, safely against a concurrent first call.
    static const std::array<Theme, numThemes> themes {
        makeTheme ("GRAFITO",   0xff262a33, 0xff3a3f4b, 0xffaab3c5, 0xffc9d3ea, 0xff7f8aa3, 0xffff4a3d, 0xffc9d3ea,
                   false, 0, 0, 0, 0xffc9d3ea, 0xff78829a, false),
        makeTheme ("NEBULOSA",  0xff0d0b1a, 0xff211d3a, 0xff8a85ad, 0xffe9e2ff, 0xff8f7bff, 0xffff5f8a, 0xff8f7bff,
                   false, 0, 0, 0, 0xffff5f8a, 0xff7896ff, false),
        makeTheme ("CORAL",     0xff1a1b22, 0xff2c2d38, 0xff8d8fa3, 0xff5fd0e8, 0xff2f8aa0, 0xffff6a4d, 0xffff7a5a,
                   true, 0xffff7a5a, 0xffe8405a, 0xffb0205a, 0xffff6e50, 0xff5ac8e8, false),
        makeTheme ("MENTA",     0xff0f1a1a, 0xff1f3332, 0xff7fa8a3, 0xff9bf5d8, 0xff3fbf9a, 0xffffb547, 0xff3fbf9a,
                   false, 0, 0, 0, 0xffffd678, 0xff5af0c8, false),
        makeTheme ("ATARDECER", 0xff1c1020, 0xff33203a, 0xffb490a8, 0xffffd3a8, 0xffff7a59, 0xffffde59, 0xffff7a59,
                   true, 0xffffb36b, 0xffff5f6d, 0xff8a3fd1, 0xffffaa5a, 0xffa05ae6, false),
        makeTheme ("HIELO",     0xffe9eef5, 0xffc9d3e0, 0xff5c6b80, 0xff1f3b63, 0xff5d86c2, 0xffe5484d, 0xff5d86c2,
                   false, 0, 0, 0, 0xff1f3b63, 0xff6eaae6, true),
        makeTheme ("\xc3\x81MBAR", 0xff140f07, 0xff2c2210, 0xffa8864a, 0xffffc860, 0xffc98a20, 0xffff5a2e, 0xffffb030,
                   false, 0, 0, 0, 0xffffc860, 0xff96641e, false),
        makeTheme ("NE\xc3\x93N",  0xff050508, 0xff1a1a24, 0xff7a7a90, 0xff39ff9f, 0xffff2bd6, 0xffff2bd6, 0xff39ff9f,
                   true, 0xff39ff9f, 0xff2bd9ff, 0xffff2bd6, 0xffff2bd6, 0xff39ff9f, false),
    };

    return themes;
}

juce::String getThemeName (const Theme& theme)
{
    // The name bytes are UTF-8, so fromUTF8 reads each accented letter as one character.
    return juce::String::fromUTF8 (theme.name);
}

Theme blendThemes (const Theme& from, const Theme& to, float x)
{
    // Name and light come from whichever theme is nearer. For example, x = 0.3 keeps from's name,
    // and x = 0.5 already takes to's name.
    auto result = x < 0.5f ? from : to;

    const auto mix = [x] (juce::Colour a, juce::Colour b) { return a.interpolatedWith (b, x); };

    result.c0 = mix (from.c0, to.c0);
    result.c1 = mix (from.c1, to.c1);
    result.c2 = mix (from.c2, to.c2);
    result.c3 = mix (from.c3, to.c3);
    result.c4 = mix (from.c4, to.c4);
    result.c5 = mix (from.c5, to.c5);
    result.c6 = mix (from.c6, to.c6);
    result.c7 = mix (from.c7, to.c7);
    result.c8 = mix (from.c8, to.c8);

    // A side without a gradient gives its fill c6 to all three stops. At x = 0, a fade from a flat
    // theme into a gradient theme therefore starts with every stop equal to from.c6, which looks
    // flat but is already drawn as a gradient.
    const auto side = [] (const Theme& t, juce::Colour g) { return t.gradient ? g : t.c6; };

    result.g0 = mix (side (from, from.g0), side (to, to.g0));
    result.g1 = mix (side (from, from.g1), side (to, to.g1));
    result.g2 = mix (side (from, from.g2), side (to, to.g2));

    // The gradient stays on whenever either side has one, so the mixed stops are drawn for the
    // whole fade.
    result.gradient = from.gradient || to.gradient;

    if (! result.gradient)
        result.g0 = result.g1 = result.g2 = result.c6;

    return result;
}
