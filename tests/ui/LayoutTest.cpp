/*
 * Checks Layout::compute's panel rectangles for a given width and height. Below height 260 it uses
 * the strip look, and from 260 the big look. Worked tables pin exact rectangles, and sweeps over
 * widths and heights check tiling, gaps and non-overlap between them. The record area's button,
 * text rows, small buttons and half-open hit test are checked against the same computed rec
 * rectangle.
 */
#include "ui/Layout.h"

#include <gtest/gtest.h>

namespace
{
    using R = juce::Rectangle<float>;

    // Compares each of the four fields with float tolerance and labels any failure with what.
    void expectRect (R got, R want, const std::string& what)
    {
        EXPECT_FLOAT_EQ (got.getX(), want.getX()) << what;
        EXPECT_FLOAT_EQ (got.getY(), want.getY()) << what;
        EXPECT_FLOAT_EQ (got.getWidth(), want.getWidth()) << what;
        EXPECT_FLOAT_EQ (got.getHeight(), want.getHeight()) << what;
    }
}

TEST (Layout, WorkedSizesForBothLooks)
{
    // Expected for every panel a case hides.
    const R none;
    // At 1600x130 each panel starts one pixel after the last ends: 87, 218, 397, 868, 1129. The
    // waveform ends at 1129 + 471 = 1600, one pixel wider than the 470 spectrum.
    const struct
    {
        float w, h;
        R rec, scope, strip, spectrum, vu, waveform, panel;
        bool showScope, showVU;
    } cases[] = {
        { 1600, 130, { 0, 0, 86, 130 }, { 87, 0, 130, 130 }, { 218, 0, 178, 130 }, { 397, 0, 470, 130 },
          { 868, 0, 260, 130 }, { 1129, 0, 471, 130 }, none, true, true },
        { 1000, 130, { 0, 0, 86, 130 }, { 87, 0, 130, 130 }, { 218, 0, 178, 130 }, { 397, 0, 301, 130 },
          none, { 699, 0, 301, 130 }, none, true, false },
        { 600, 90, { 0, 0, 86, 90 }, none, { 87, 0, 178, 90 }, { 266, 0, 166, 90 },
          none, { 433, 0, 167, 90 }, none, false, false },
        // The narrowest big view: the loudness panel keeps room for its boxes, the scope gives
        // way so that the VU keeps as much as it.
        { 900, 560, { 0, 0, 86, 224 }, { 496, 0, 201, 224 }, none, { 0, 225, 900, 179 },
          { 698, 0, 202, 224 }, { 0, 405, 900, 155 }, { 87, 0, 408, 224 }, true, true },
        { 1306, 700, { 0, 0, 86, 280 }, { 496, 0, 280, 280 }, none, { 0, 281, 1306, 224 },
          { 777, 0, 529, 280 }, { 0, 506, 1306, 194 }, { 87, 0, 408, 280 }, true, true },
        { 1400, 860, { 0, 0, 86, 344 }, { 508, 0, 344, 344 }, none, { 0, 345, 1400, 275 },
          { 853, 0, 547, 344 }, { 0, 621, 1400, 239 }, { 87, 0, 420, 344 }, true, true },
    };

    for (const auto& c : cases)
    {
        const auto l = Layout::compute (c.w, c.h);
        const auto size = std::to_string ((int) c.w) + "x" + std::to_string ((int) c.h) + " ";
        expectRect (l.rec, c.rec, size + "rec");
        expectRect (l.scope, c.scope, size + "scope");
        expectRect (l.loudnessStrip, c.strip, size + "loudnessStrip");
        expectRect (l.spectrum, c.spectrum, size + "spectrum");
        expectRect (l.vu, c.vu, size + "vu");
        expectRect (l.waveform, c.waveform, size + "waveform");
        expectRect (l.loudnessPanel, c.panel, size + "loudnessPanel");
        EXPECT_EQ (l.showScope, c.showScope) << size;
        EXPECT_EQ (l.showVU, c.showVU) << size;
    }
}

// The VU appears from width 1180 and the scope from 900. Without the scope, the loudness strip
// starts at 87, right after rec.
TEST (Layout, StripThresholdsAndTheOddPixel)
{
    EXPECT_FALSE (Layout::compute (1179, 130).showVU);
    EXPECT_TRUE (Layout::compute (1179, 130).showScope);
    EXPECT_TRUE (Layout::compute (1180, 130).showVU);
    EXPECT_FALSE (Layout::compute (899, 130).showScope);
    EXPECT_FLOAT_EQ (Layout::compute (899, 130).loudnessStrip.getX(), 87.0f);
    EXPECT_FLOAT_EQ (Layout::compute (900, 130).loudnessStrip.getX(), 218.0f);

    // Whatever the width, the panels tile the strip with 1-pixel gaps and reach the right edge.
    for (int w = 600; w <= 1900; w += 37)
    {
        const auto l = Layout::compute ((float) w, 120);
        const auto spectrumWidth = l.spectrum.getWidth();
        EXPECT_FLOAT_EQ (l.waveform.getRight(), (float) w) << w;
        // When the width left over is odd, the waveform takes the extra pixel.
        EXPECT_TRUE (l.waveform.getWidth() == spectrumWidth || l.waveform.getWidth() == spectrumWidth + 1) << w;
        EXPECT_FLOAT_EQ (l.spectrum.getX(), l.loudnessStrip.getRight() + 1) << w;

        const auto next = l.showVU ? l.vu : l.waveform;
        EXPECT_FLOAT_EQ (next.getX(), l.spectrum.getRight() + 1) << w;
    }
}

// The panel width is not rounded. At 1361x560 the panel is 408.3 wide, so the scope starts at 87 +
// 408.3 + 1 = 496.3 and is 224 square. The VU then starts at 721.3 and ends at 1361.
TEST (Layout, BigLookFromHeight260WithUnroundedPanelWidth)
{
    EXPECT_FALSE (Layout::isBigLook (259.0f));
    EXPECT_TRUE (Layout::isBigLook (260.0f));
    EXPECT_TRUE (Layout::compute (1000, 259).loudnessPanel.isEmpty());
    EXPECT_FALSE (Layout::compute (1000, 260).loudnessPanel.isEmpty());

    const auto l = Layout::compute (1361, 560);
    EXPECT_NEAR (l.loudnessPanel.getWidth(), 408.3f, 1e-4f);
    EXPECT_NEAR (l.scope.getX(), 496.3f, 1e-4f);
    EXPECT_NEAR (l.vu.getX(), 721.3f, 1e-4f);
    EXPECT_NEAR (l.vu.getRight(), 1361.0f, 1e-4f);
}

// Sizes from 900x560 up to 6000x4000 keep panel, scope and VU in order with gaps. The VU keeps at
// least the scope's width, and the scope stays over 150.
TEST (Layout, BigPanelsNeverOverlapAtAnyAllowedSize)
{
    for (float w : { 900.0f, 901.0f, 1000.0f, 1306.0f, 1359.0f, 1360.0f, 1400.0f, 1920.0f, 6000.0f })
    {
        for (float h : { 560.0f, 600.0f, 700.0f, 860.0f, 1200.0f, 4000.0f })
        {
            const auto l = Layout::compute (w, h);
            const auto size = std::to_string ((int) w) + "x" + std::to_string ((int) h);

            // The value boxes end 408 pixels into the loudness panel.
            EXPECT_LE (l.loudnessPanel.getX() + 408.0f, l.loudnessPanel.getRight()) << size;
            EXPECT_LT (l.loudnessPanel.getRight(), l.scope.getX()) << size;
            EXPECT_LT (l.scope.getRight(), l.vu.getX()) << size;
            EXPECT_FLOAT_EQ (l.vu.getRight(), w) << size;
            EXPECT_GE (l.vu.getWidth(), l.scope.getWidth()) << size;
            EXPECT_GT (l.scope.getWidth(), 150.0f) << size;
        }
    }
}

TEST (Layout, RecRowsClearTheSmallButtonsInEveryStrip)
{
    // The strip window's smallest height of 90 leaves 82 for the view inside its border. The small
    // buttons' glyphs reach 6 pixels above their centre, 22 pixels above the foot.
    for (int h = 82; h < 260; ++h)
    {
        const auto rec = Layout::compute (1600.0f, (float) h).rec;
        const auto button = Layout::getRecButton (rec, false);
        const auto rowBase = Layout::getRecRowBase (rec, false);
        const auto glyphTop = (float) h - 22.0f;

        // The three pixels above the button are kept for the recording glow.
        EXPECT_GE (button.getY() - 3.0f, 0.0f) << h << ": the recording glow";
        EXPECT_GE (rowBase, button.getBottom() + 2.0f) << h;
        EXPECT_LE (rowBase + 16.0f, glyphTop) << h << ": row 1";
        // The second row is present only when its 28 pixels fit above the glyphs. That starts from
        // height 90.
        EXPECT_EQ (Layout::hasRecSecondRow (rec, false), rowBase + 28.0f <= glyphTop) << h;
        EXPECT_EQ (Layout::hasRecSecondRow (rec, false), h >= 90) << h;
    }

    // From 114 pixels up, and in the big look, the rows lie 6 pixels under the button.
    expectRect (Layout::getRecButton (Layout::compute (1600, 90).rec, false), { 12, 6, 62, 32 }, "button at 90");
    // At height 90 the button ends at 38 and the base is 40. The glyph top is 90 - 22 = 68, and 40
    // + 28 = 68, so the second row fits exactly.
    EXPECT_FLOAT_EQ (Layout::getRecRowBase (Layout::compute (1600, 90).rec, false), 40.0f);
    EXPECT_FLOAT_EQ (Layout::getRecRowBase (Layout::compute (1600, 114).rec, false), 60.0f);
    EXPECT_FLOAT_EQ (Layout::getRecRowBase (Layout::compute (1600, 130).rec, false), 60.0f);
    EXPECT_FLOAT_EQ (Layout::getRecRowBase (Layout::compute (1600, 860).rec, true), 64.0f);
    EXPECT_TRUE (Layout::hasRecSecondRow (Layout::compute (900, 560).rec, true));
}

TEST (Layout, HitAreasAreHalfOpen)
{
    const auto strip = Layout::compute (1600, 259);
    const auto big = Layout::compute (1600, 260);

    // At the threshold, the strip button sits at y 22 with height 32, and the big one at y 24 with
    // height 34. The small buttons step 24 pixels across: 8, 32, 56.
    expectRect (Layout::getRecButton (strip.rec, false), { 12, 22, 62, 32 }, "strip button");
    expectRect (Layout::getRecButton (big.rec, true), { 12, 24, 62, 34 }, "big button");
    expectRect (Layout::getSmallButton (strip.rec, 0), { 8, 233, 22, 20 }, "small 0");
    expectRect (Layout::getSmallButton (strip.rec, 2), { 56, 233, 22, 20 }, "small 2");
    expectRect (Layout::getSmallButton (big.rec, 1), { 32, 78, 22, 20 }, "small 1 big");

    const R button (12, 22, 62, 32);
    const struct
    {
        float x, y;
        bool inside;
    } points[] = {
        { 12, 22, true }, { 73.99f, 53.99f, true }, { 74, 30, false }, { 30, 54, false },
        { 11.99f, 30, false }, { 30, 21.99f, false },
    };

    // The left and top edges count as inside, and the right and bottom edges do not. So x 73.99 is
    // inside a button spanning 12 to 74, and x 74 is outside.
    for (const auto& p : points)
        EXPECT_EQ (Layout::contains (button, { p.x, p.y }), p.inside) << p.x << ", " << p.y;
}
