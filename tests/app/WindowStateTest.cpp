/*
 * Tests WindowState without a display: rectangles to and from JSON arrays, whether a stored
 * rectangle is usable in the user area, each mode's size limits and bounds, storing bounds by
 * mode, reading the flags, and the saved file's format. A fixed 1920 by 1040 user area stands in
 * for the screen throughout. parse() reads JSON text into a default-constructed state, so the
 * expected values show the defaults wherever keys are missing.
 */
#include "app/Settings.h"
#include "app/WindowState.h"
#include "support/TempHome.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    const Rect userArea { 0, 0, 1920, 1040 };

    // Text that is not JSON parses to a void var, which readFrom is given like any other root.
    WindowState parse (const char* text)
    {
        WindowState state;
        state.readFrom (juce::JSON::parse (text));
        return state;
    }
}

// Fractions truncate towards zero (20.9 → 20, −30.9 → −30), strings give their leading number
// ("30px" → 30), true gives 1 and null gives 0, and out-of-range doubles clamp to the int limits.
// Arrays not exactly four long, non-arrays, null and a missing key all give an empty rectangle.
TEST (WindowState, RectangleFromVar)
{
    const struct
    {
        const char* json;
        Rect expected;
    } cases[] = {
        { "{\"strip\": [20, 30, 1700, 130]}", { 20, 30, 1700, 130 } },
        { "{\"strip\": [20.9, -30.9, 1700.5, 130]}", { 20, -30, 1700, 130 } },
        { "{\"strip\": [\"20\", \"30px\", true, null]}", { 20, 30, 1, 0 } },
        { "{\"strip\": [1e300, -1e300, 5, 5]}", { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 5, 5 } },
        { "{\"strip\": [20, 30, 1700]}", {} },
        { "{\"strip\": [20, 30, 1700, 130, 5]}", {} },
        { "{\"strip\": \"20, 30, 1700, 130\"}", {} },
        { "{\"strip\": {\"x\": 20}}", {} },
        { "{\"strip\": null}", {} },
        { "{\"big\": [1, 2, 3, 4]}", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowState::rectangleFromVar (juce::JSON::parse (c.json), "strip"), c.expected) << c.json;

    const auto array = WindowState::rectangleToVar ({ -5, 6, 700, 80 });
    ASSERT_TRUE (array.isArray());
    EXPECT_EQ (juce::JSON::toString (array, true), "[-5, 6, 700, 80]");
}

// Width and height must be positive and at least one pixel must be shared with the area; touching
// an edge is not enough. A rectangle whose right edge would pass the int maximum, or any rectangle
// in an empty area, counts as unusable.
TEST (WindowState, UsableRectangleNeedsOnePixelInsideTheUserArea)
{
    const struct
    {
        Rect r;
        bool usable;
    } cases[] = {
        { { 20, 20, 1700, 130 }, true },
        { { 1919, 1039, 50, 50 }, true },       // one common pixel at the far corner
        { { -49, -49, 50, 50 }, true },         // one common pixel at the origin
        { { 1920, 0, 100, 100 }, false },       // touching the right edge
        { { 0, 1040, 100, 100 }, false },       // touching the bottom edge
        { { -100, 0, 100, 100 }, false },       // touching the left edge
        { { 0, -100, 100, 100 }, false },       // touching the top edge
        { { 2000, 100, 800, 130 }, false },     // on a second display to the right
        { { 20, 20, 0, 130 }, false },
        { { 20, 20, 1700, 0 }, false },
        { { 20, 20, -5, 130 }, false },
        { { std::numeric_limits<int>::max() - 10, 0, 100, 100 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowState::isUsable (c.r, userArea), c.usable) << c.r.toString();

    EXPECT_FALSE (WindowState::isUsable ({ 0, 0, 100, 100 }, {}));
}

TEST (WindowState, ModeLayoutsForTheUserArea)
{
    // Holds the expected limits and bounds, plus both stored rectangles afterwards, because
    // computing a layout can write clamped bounds back into the state.
    struct Case
    {
        const char* name;
        WindowState state;
        int minW, minH, maxW, maxH;
        Rect bounds;
        Rect storedStrip, storedBig;
        juce::BorderSize<int> frame {};
    };

    auto make = [] (Rect strip, Rect big, bool isBig, bool docked)
    {
        WindowState s;
        s.stripBounds = strip;
        s.bigBounds = big;
        s.isBig = isBig;
        s.docked = docked;
        return s;
    };

    const Rect offScreen { 3000, 20, 800, 130 };
    const Rect huge { 0, 0, 100000, 100000 };
    // A native frame of 20 pixels at the top and 1 on the other sides, as used by the "in its
    // frame" cases.
    const juce::BorderSize<int> frame (20, 1, 1, 1);

    // The limits are the mode's, but never larger than the user area; the bounds leave room for a
    // native frame too.
    const Case cases[] = {
        { "strip default",       make ({}, {}, false, false),                 600, 90, 1920, 250, { 20, 20, 1700, 130 }, { 20, 20, 1700, 130 }, {} },
        { "strip off screen",    make (offScreen, {}, false, false),          600, 90, 1920, 250, { 20, 20, 1700, 130 }, { 20, 20, 1700, 130 }, {} },
        { "strip stored",        make ({ 5, 900, 800, 100 }, {}, false, false), 600, 90, 1920, 250, { 5, 900, 800, 100 }, { 5, 900, 800, 100 }, {} },
        { "strip below its minimum", make ({ 5, 900, 300, 40 }, {}, false, false), 600, 90, 1920, 250, { 5, 900, 600, 90 }, { 5, 900, 600, 90 }, {} },
        { "strip larger than the screen", make (huge, {}, false, false),      600, 90, 1920, 250, { 0, 0, 1920, 250 }, { 0, 0, 1920, 250 }, {} },
        { "docked default",      make ({}, {}, false, true),                  600, 90, 1920, 220, { 0, 0, 1920, 130 }, {}, {} },
        { "docked, low strip",   make ({ 5, 5, 700, 60 }, {}, false, true),   600, 90, 1920, 220, { 0, 0, 1920, 90 }, { 5, 5, 700, 60 }, {} },
        { "docked, tall strip",  make ({ 5, 5, 700, 300 }, {}, false, true),  600, 90, 1920, 220, { 0, 0, 1920, 220 }, { 5, 5, 700, 300 }, {} },
        { "docked, strip off screen keeps its height", make (offScreen, {}, false, true), 600, 90, 1920, 220, { 0, 0, 1920, 130 }, offScreen, {} },
        { "big default",         make ({}, {}, true, false),                  900, 560, 1920, 1040, { 260, 90, 1400, 860 }, {}, { 260, 90, 1400, 860 } },
        { "big default while docked", make ({}, {}, true, true),              900, 560, 1920, 1040, { 260, 90, 1400, 860 }, {}, { 260, 90, 1400, 860 } },
        { "big stored",          make ({}, { 10, 10, 1000, 700 }, true, false), 900, 560, 1920, 1040, { 10, 10, 1000, 700 }, {}, { 10, 10, 1000, 700 } },
        { "big larger than the screen", make ({}, huge, true, false),         900, 560, 1920, 1040, { 0, 0, 1920, 1040 }, {}, { 0, 0, 1920, 1040 } },
        { "big wider than the screen", make ({}, { 300, 40, 2500, 700 }, true, false), 900, 560, 1920, 1040, { 0, 40, 1920, 700 }, {}, { 0, 40, 1920, 700 } },
        { "big larger than the screen, in its frame", make ({}, huge, true, false), 900, 560, 1920, 1040, { 1, 20, 1918, 1019 }, {}, { 1, 20, 1918, 1019 }, frame },
        { "big stored, in its frame", make ({}, { 10, 10, 1000, 700 }, true, false), 900, 560, 1920, 1040, { 10, 10, 1000, 700 }, {}, { 10, 10, 1000, 700 }, frame },
    };

    // Each case is copied because computeLayout changes the state it runs on and the array is
    // const. Examples: a 300 by 40 strip grows to its 600 by 90 minimum and is stored that way.
    // Docked layouts span the full width, take the strip's height clamped to 90–220 and leave the
    // stored strip as it was. A huge big view in the frame becomes 1,20,1918,1019, so that adding
    // the frame fills exactly 1920 by 1040.
    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = c.state.computeLayout (userArea, c.frame);
        EXPECT_EQ (layout.minWidth, c.minW);
        EXPECT_EQ (layout.minHeight, c.minH);
        EXPECT_EQ (layout.maxWidth, c.maxW);
        EXPECT_EQ (layout.maxHeight, c.maxH);
        EXPECT_EQ (layout.bounds, c.bounds);
        EXPECT_EQ (c.state.stripBounds, c.storedStrip);
        EXPECT_EQ (c.state.bigBounds, c.storedBig);
    }

    // On a display smaller than a mode's minimum the minimum holds.
    WindowState small;
    small.isBig = true;
    // On an 800 by 500 area the maximum is raised to the 900 by 560 minimum rather than shrinking
    // below it.
    const auto layout = small.computeLayout ({ 0, 0, 800, 500 });
    EXPECT_EQ (layout.maxWidth, 900);
    EXPECT_EQ (layout.maxHeight, 560);
    EXPECT_EQ (layout.bounds.getWidth(), 900);

    // The defaults follow the user area's origin and halve towards zero.
    WindowState big;
    big.isBig = true;
    // Here the default is 1221 by 741 at 130,80: 30 pixels in from each edge of the area, offset
    // by its origin of 100,50, with the odd spare (1281 − 1221 = 60) halved.
    EXPECT_EQ (big.computeLayout ({ 100, 50, 1281, 801 }).bounds, Rect (130, 80, 1221, 741));
}

// Bounds go to the strip rectangle only in the free strip, are ignored while the strip is docked,
// and go to the big rectangle in big mode even when docked is set.
TEST (WindowState, StoringTheBoundsFollowsTheMode)
{
    WindowState s;
    s.storeBounds ({ 1, 2, 700, 100 });
    EXPECT_EQ (s.stripBounds, Rect (1, 2, 700, 100));

    s.docked = true;
    s.storeBounds ({ 0, 0, 1920, 130 });
    EXPECT_EQ (s.stripBounds, Rect (1, 2, 700, 100));
    EXPECT_EQ (s.bigBounds, Rect());

    s.isBig = true;
    s.storeBounds ({ 5, 6, 1000, 700 });
    EXPECT_EQ (s.bigBounds, Rect (5, 6, 1000, 700));
    EXPECT_EQ (s.stripBounds, Rect (1, 2, 700, 100));
}

// A missing "pinned" gives true, while null, false and 0 give false and any other number gives
// true. A root that is not an object, or text that is not JSON, leaves every flag at its default.
TEST (WindowState, ReadingTheFlags)
{
    const struct
    {
        const char* json;
        bool isBig, pinned, docked;
    } cases[] = {
        { "{}", false, true, false },
        { "{\"pinned\": null}", false, false, false },
        { "{\"pinned\": false}", false, false, false },
        { "{\"pinned\": 0}", false, false, false },
        { "{\"isBig\": 1, \"docked\": true, \"pinned\": 2.5}", true, true, true },
        { "[true, true]", false, true, false },
        { "not json", false, true, false },
    };

    for (const auto& c : cases)
    {
        const auto s = parse (c.json);
        EXPECT_EQ (s.isBig, c.isBig) << c.json;
        EXPECT_EQ (s.pinned, c.pinned) << c.json;
        EXPECT_EQ (s.docked, c.docked) << c.json;
    }

    // A root that is not an object leaves what was there.
    WindowState kept;
    kept.stripBounds = { 1, 2, 3, 4 };
    kept.pinned = false;
    kept.readFrom (juce::JSON::parse ("42"));
    EXPECT_EQ (kept.stripBounds, Rect (1, 2, 3, 4));
    EXPECT_FALSE (kept.pinned);
}

using WindowStateFileTest = TempHomeTest;

TEST_F (WindowStateFileTest, SavedFileHasFiveKeysCrlfAndReadsBack)
{
    // The state file lives under the user's Documents folder at this fixed relative path.
    EXPECT_EQ (WindowState::getFile(), tempHome.getDocuments().getChildFile ("TELVANE/NUVARO/ventana.json"));

    WindowState s;
    s.stripBounds = { 20, 20, 1700, 130 };
    s.bigBounds = { 260, 90, 1400, 860 };
    s.docked = true;
    s.pinned = false;
    ASSERT_TRUE (s.save());

    const auto text = WindowState::getFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\r\n"));
    // Removing every CRLF must leave no bare newline, so every line ends in CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto parsed = juce::JSON::parse (text);
    const auto& props = parsed.getDynamicObject()->getProperties();
    // The file holds exactly five keys in this order, with "pinned" written as a real boolean, not
    // a number.
    ASSERT_EQ (props.size(), 5);
    const char* keys[] = { "strip", "big", "isBig", "pinned", "docked" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (props.getName (i).toString(), juce::String (keys[i]));

    EXPECT_TRUE (parsed["pinned"].isBool());

    WindowState reread;
    reread.load();
    EXPECT_EQ (reread.stripBounds, s.stripBounds);
    EXPECT_EQ (reread.bigBounds, s.bigBounds);
    EXPECT_EQ (reread.isBig, false);
    EXPECT_EQ (reread.pinned, false);
    EXPECT_EQ (reread.docked, true);
}
