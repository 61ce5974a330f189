#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    const Theme& theme (int index)
    {
        return getThemes()[(size_t) index];
    }
}

TEST (Theme, TableHoldsTheEightThemesInOrder)
{
    const struct
    {
        const char* name;
        juce::uint32 c0, c5, c8;
        bool gradient, light;
    } expected[] = {
        { "GRAFITO",   0xff262a33, 0xffff4a3d, 0xff78829a, false, false },
        { "NEBULOSA",  0xff0d0b1a, 0xffff5f8a, 0xff7896ff, false, false },
        { "CORAL",     0xff1a1b22, 0xffff6a4d, 0xff5ac8e8, true,  false },
        { "MENTA",     0xff0f1a1a, 0xffffb547, 0xff5af0c8, false, false },
        { "ATARDECER", 0xff1c1020, 0xffffde59, 0xffa05ae6, true,  false },
        { "HIELO",     0xffe9eef5, 0xffe5484d, 0xff6eaae6, false, true  },
        { u8"ÁMBAR",   0xff140f07, 0xffff5a2e, 0xff96641e, false, false },
        { u8"NEÓN",    0xff050508, 0xffff2bd6, 0xff39ff9f, true,  false },
    };

    ASSERT_EQ (getThemes().size(), 8u);

    for (int i = 0; i < 8; ++i)
    {
        const auto& t = theme (i);
        const auto& e = expected[i];
        EXPECT_EQ (getThemeName (t), juce::String::fromUTF8 (e.name)) << i;
        EXPECT_EQ (t.c0.getARGB(), e.c0) << i;
        EXPECT_EQ (t.c5.getARGB(), e.c5) << i;
        EXPECT_EQ (t.c8.getARGB(), e.c8) << i;
        EXPECT_EQ (t.gradient, e.gradient) << i;
        EXPECT_EQ (t.light, e.light) << i;

        for (auto c : { t.c0, t.c1, t.c2, t.c3, t.c4, t.c5, t.c6, t.c7, t.c8 })
            EXPECT_TRUE (c.isOpaque()) << i;
    }

    // Spot checks of the remaining columns, and a gradient's three stops.
    EXPECT_EQ (theme (3).c1.getARGB(), 0xff1f3332u);
    EXPECT_EQ (theme (5).c2.getARGB(), 0xff5c6b80u);
    EXPECT_EQ (theme (6).c6.getARGB(), 0xffffb030u);
    EXPECT_EQ (theme (0).c4.getARGB(), 0xff7f8aa3u);
    EXPECT_EQ (theme (1).c3.getARGB(), 0xffe9e2ffu);
    EXPECT_EQ (theme (3).c7.getARGB(), 0xffffd678u);
    EXPECT_EQ (theme (4).g0.getARGB(), 0xffffb36bu);
    EXPECT_EQ (theme (4).g1.getARGB(), 0xffff5f6du);
    EXPECT_EQ (theme (4).g2.getARGB(), 0xff8a3fd1u);
    EXPECT_EQ (&getThemes(), &getThemes());
}

TEST (Theme, BlendTakesNameAndLightFromTheNearerSide)
{
    const auto& ice = theme (5);
    const auto& amber = theme (6);

    const struct
    {
        float x;
        int nearer;
    } cases[] = { { 0.0f, 5 }, { 0.25f, 5 }, { 0.49f, 5 }, { 0.5f, 6 }, { 0.75f, 6 }, { 1.0f, 6 } };

    for (const auto& c : cases)
    {
        const auto b = blendThemes (ice, amber, c.x);
        EXPECT_EQ (b.light, theme (c.nearer).light) << c.x;
        EXPECT_STREQ (b.name, theme (c.nearer).name) << c.x;
        EXPECT_EQ (b.c0, ice.c0.interpolatedWith (amber.c0, c.x)) << c.x;
        EXPECT_EQ (b.c8, ice.c8.interpolatedWith (amber.c8, c.x)) << c.x;
    }

    const auto start = blendThemes (ice, amber, 0.0f);
    const auto end = blendThemes (ice, amber, 1.0f);

    for (auto [got, want] : { std::pair (start.c3, ice.c3), std::pair (end.c3, amber.c3), std::pair (start.c7, ice.c7),
                              std::pair (end.c1, amber.c1) })
        EXPECT_EQ (got, want);

    // Halfway lies between the two, per channel.
    const auto mid = blendThemes (ice, amber, 0.5f);
    EXPECT_NEAR (mid.c0.getRed(), (ice.c0.getRed() + amber.c0.getRed()) / 2, 1);
    EXPECT_NEAR (mid.c0.getBlue(), (ice.c0.getBlue() + amber.c0.getBlue()) / 2, 1);
}

TEST (Theme, BlendCarriesTheGradientFromEitherSide)
{
    const auto& nebula = theme (1);
    const auto& coral = theme (2);

    // A gradient from the first frame, starting at the plain side's fill colour.
    const auto first = blendThemes (nebula, coral, 0.0f);
    EXPECT_TRUE (first.gradient);
    EXPECT_STREQ (first.name, "NEBULOSA");
    for (auto g : { first.g0, first.g1, first.g2 })
        EXPECT_EQ (g.getARGB(), 0xff8f7bffu);

    const auto last = blendThemes (nebula, coral, 1.0f);
    EXPECT_EQ (last.g0, coral.g0);
    EXPECT_EQ (last.g1, coral.g1);
    EXPECT_EQ (last.g2, coral.g2);

    const auto mid = blendThemes (nebula, coral, 0.4f);
    EXPECT_EQ (mid.g1, nebula.c6.interpolatedWith (coral.g1, 0.4f));

    // The same the other way round.
    const auto back = blendThemes (coral, nebula, 0.7f);
    EXPECT_TRUE (back.gradient);
    EXPECT_EQ (back.g2, coral.g2.interpolatedWith (nebula.c6, 0.7f));

    // Neither side has one: no gradient, and its colours follow the blended fill.
    const auto plain = blendThemes (theme (0), theme (3), 0.3f);
    EXPECT_FALSE (plain.gradient);
    EXPECT_EQ (plain.c6, theme (0).c6.interpolatedWith (theme (3).c6, 0.3f));
    EXPECT_EQ (plain.g0, plain.c6);
    EXPECT_EQ (plain.g1, plain.c6);
    EXPECT_EQ (plain.g2, plain.c6);
}
