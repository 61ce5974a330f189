/*
 * Checks the eight-entry theme table and blendThemes. The table test writes every colour out as
 * ARGB numbers, together with each theme's name, light flag and gradient stops. The blend tests
 * show that colours are interpolated per field at the blend position. Name and light are taken
 * whole from the nearer theme, with 0.5 going to the second. When only one side has a gradient,
 * the plain side stands in with its c6 for all three stops.
 */
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    // Indexes the table returned by getThemes, so the tests can name themes by position.
    const Theme& theme (int index)
    {
        return getThemes()[(size_t) index];
    }
}

TEST (Theme, TableHoldsTheEightThemesInOrder)
{
    // Every colour the painting reads, written out: a swapped or mistyped value shows here, where
    // a test that compares the painting against the table itself cannot see it.
    const struct
    {
        const char* name;
        juce::uint32 c[9];      // c0 to c8
        juce::uint32 g[3];      // 0 where the theme has no gradient
        bool light;
    } expected[] = {
        { "GRAFITO",   { 0xff262a33, 0xff3a3f4b, 0xffaab3c5, 0xffc9d3ea, 0xff7f8aa3, 0xffff4a3d, 0xffc9d3ea, 0xffc9d3ea, 0xff78829a },
          { 0, 0, 0 }, false },
        { "NEBULOSA",  { 0xff0d0b1a, 0xff211d3a, 0xff8a85ad, 0xffe9e2ff, 0xff8f7bff, 0xffff5f8a, 0xff8f7bff, 0xffff5f8a, 0xff7896ff },
          { 0, 0, 0 }, false },
        { "CORAL",     { 0xff1a1b22, 0xff2c2d38, 0xff8d8fa3, 0xff5fd0e8, 0xff2f8aa0, 0xffff6a4d, 0xffff7a5a, 0xffff6e50, 0xff5ac8e8 },
          { 0xffff7a5a, 0xffe8405a, 0xffb0205a }, false },
        { "MENTA",     { 0xff0f1a1a, 0xff1f3332, 0xff7fa8a3, 0xff9bf5d8, 0xff3fbf9a, 0xffffb547, 0xff3fbf9a, 0xffffd678, 0xff5af0c8 },
          { 0, 0, 0 }, false },
        { "ATARDECER", { 0xff1c1020, 0xff33203a, 0xffb490a8, 0xffffd3a8, 0xffff7a59, 0xffffde59, 0xffff7a59, 0xffffaa5a, 0xffa05ae6 },
          { 0xffffb36b, 0xffff5f6d, 0xff8a3fd1 }, false },
        { "HIELO",     { 0xffe9eef5, 0xffc9d3e0, 0xff5c6b80, 0xff1f3b63, 0xff5d86c2, 0xffe5484d, 0xff5d86c2, 0xff1f3b63, 0xff6eaae6 },
          { 0, 0, 0 }, true },
        { u8"ÁMBAR",   { 0xff140f07, 0xff2c2210, 0xffa8864a, 0xffffc860, 0xffc98a20, 0xffff5a2e, 0xffffb030, 0xffffc860, 0xff96641e },
          { 0, 0, 0 }, false },
        { u8"NEÓN",    { 0xff050508, 0xff1a1a24, 0xff7a7a90, 0xff39ff9f, 0xffff2bd6, 0xffff2bd6, 0xff39ff9f, 0xffff2bd6, 0xff39ff9f },
          { 0xff39ff9f, 0xff2bd9ff, 0xffff2bd6 }, false },
    };

    // Stops here if the count is off, since the loop below reads eight entries by index.
    ASSERT_EQ (getThemes().size(), 8u);

    for (int i = 0; i < 8; ++i)
    {
        const auto& t = theme (i);
        const auto& e = expected[i];
        EXPECT_EQ (getThemeName (t), juce::String::fromUTF8 (e.name)) << i;
        EXPECT_EQ (t.light, e.light) << i;

        const juce::Colour colours[] = { t.c0, t.c1, t.c2, t.c3, t.c4, t.c5, t.c6, t.c7, t.c8 };

        for (int k = 0; k < 9; ++k)
            EXPECT_EQ (colours[k].getARGB(), e.c[k]) << getThemeName (t) << " c" << k;

        // A theme has a gradient exactly when its first expected stop is nonzero; stops are only
        // compared for themes that have one.
        EXPECT_EQ (t.gradient, e.g[0] != 0) << i;

        if (t.gradient)
        {
            const juce::Colour stops[] = { t.g0, t.g1, t.g2 };

            for (int k = 0; k < 3; ++k)
                EXPECT_EQ (stops[k].getARGB(), e.g[k]) << getThemeName (t) << " g" << k;
        }
    }

    // getThemes returns the same object on every call.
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
        // Names are compared as C strings, by content.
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
    // Allows 1 either way for rounding of the interpolated channel.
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
    // Each stop runs from the plain side's c6 toward the gradient side's stop, here 40% of the
    // way.
    EXPECT_EQ (mid.g1, nebula.c6.interpolatedWith (coral.g1, 0.4f));

    // The same the other way round.
    const auto back = blendThemes (coral, nebula, 0.7f);
    EXPECT_TRUE (back.gradient);
    // With the sides swapped, the stop runs from coral's stop toward nebula's c6, 70% of the way.
    EXPECT_EQ (back.g2, coral.g2.interpolatedWith (nebula.c6, 0.7f));

    // Neither side has one: no gradient, and its colours follow the blended fill.
    const auto plain = blendThemes (theme (0), theme (3), 0.3f);
    EXPECT_FALSE (plain.gradient);
    EXPECT_EQ (plain.c6, theme (0).c6.interpolatedWith (theme (3).c6, 0.3f));
    // Without any gradient the stops still hold the blended c6, so stops read from a plain theme
    // stay valid.
    EXPECT_EQ (plain.g0, plain.c6);
    EXPECT_EQ (plain.g1, plain.c6);
    EXPECT_EQ (plain.g2, plain.c6);
}
