/*
 * Implements the window's three modes and the file that remembers them. getMode picks the mode
 * from the flags, getLimits gives that mode's size range capped by the user area, and
 * computeLayout fits the stored rectangle (or a default when isUsable rejects it) with fitToLimits
 * and writes the result back into stripBounds or bigBounds. storeBounds records the window's own
 * moves and sizes, and readFrom and toVar convert to and from the JSON object that load and save
 * exchange with "ventana.json" in the data folder.
 */
#include "app/WindowState.h"

#include "app/JsonFile.h"
#include "app/JsonNumbers.h"
#include "app/Settings.h"

WindowState::Mode WindowState::getMode() const noexcept
{
    if (isBig)
        return Mode::big;

    return docked ? Mode::docked : Mode::strip;
}

bool WindowState::isUsable (juce::Rectangle<int> r, juce::Rectangle<int> ua) noexcept
{
    // 64-bit edges: a rectangle read from the file may sit near the ends of the int range.
    const auto right = (juce::int64) r.getX() + r.getWidth();
    const auto bottom = (juce::int64) r.getY() + r.getHeight();
    const auto uaRight = (juce::int64) ua.getX() + ua.getWidth();
    const auto uaBottom = (juce::int64) ua.getY() + ua.getHeight();

    return r.getWidth() > 0 && r.getHeight() > 0
        && ua.getWidth() > 0 && ua.getHeight() > 0
        && r.getX() < uaRight && r.getY() < uaBottom
        && ua.getX() < right && ua.getY() < bottom;
}

WindowState::Layout WindowState::getLimits (juce::Rectangle<int> ua) const noexcept
{
    Layout limits;

    switch (getMode())
    {
        case Mode::big:    limits = { 900, 560, 6000, 4000, {} }; break;
        case Mode::docked: limits = { 600, 90, 10000, 220, {} }; break;
        case Mode::strip:  limits = { 600, 90, 10000, 250, {} }; break;
    }

    // The area caps the maximum but never pushes it below the minimum: a big view on an 800-wide
    // area gets jmax (900, jmin (6000, 800)) = 900.
    limits.maxWidth = juce::jmax (limits.minWidth, juce::jmin (limits.maxWidth, ua.getWidth()));
    limits.maxHeight = juce::jmax (limits.minHeight, juce::jmin (limits.maxHeight, ua.getHeight()));
    return limits;
}

juce::Rectangle<int> WindowState::fitToLimits (juce::Rectangle<int> r, const Layout& limits,
                                               juce::Rectangle<int> ua, juce::BorderSize<int> frame) noexcept
{
    // The frame too must find room in the area.
    const auto roomWidth = ua.getWidth() - frame.getLeftAndRight();
    const auto roomHeight = ua.getHeight() - frame.getTopAndBottom();
    // The upper bound is the smallest of the mode's maximum and the room left beside the frame,
    // raised back to the minimum when that room is smaller still.
    const auto w = juce::jlimit (limits.minWidth, juce::jmax (limits.minWidth, juce::jmin (limits.maxWidth, roomWidth)), r.getWidth());
    const auto h = juce::jlimit (limits.minHeight, juce::jmax (limits.minHeight, juce::jmin (limits.maxHeight, roomHeight)), r.getHeight());
    auto fitted = r.withSize (w, h);

    // The rectangle is moved only when the area's room, not the mode's maximum, cut it: with a
    // 1000-wide area, a 10-pixel frame and a 1200-wide rectangle, w becomes 990 and x becomes the
    // area's left plus the frame's left.
    if (w < r.getWidth() && w == roomWidth)
        fitted.setX (ua.getX() + frame.getLeft());

    if (h < r.getHeight() && h == roomHeight)
        fitted.setY (ua.getY() + frame.getTop());

    return fitted;
}

WindowState::Layout WindowState::computeLayout (juce::Rectangle<int> ua, juce::BorderSize<int> frame)
{
    auto layout = getLimits (ua);

    switch (getMode())
    {
        case Mode::big:
        {
            if (! isUsable (bigBounds, ua))
            {
                // A 1920x1040 area gives 1400x860, centred at 260, 90 from the area's corner.
                const auto w = juce::jmin (ua.getWidth() - 60, 1400);
                const auto h = juce::jmin (ua.getHeight() - 60, 860);
                bigBounds = { ua.getX() + (ua.getWidth() - w) / 2, ua.getY() + (ua.getHeight() - h) / 2, w, h };
            }

            bigBounds = fitToLimits (bigBounds, layout, ua, frame);
            layout.bounds = bigBounds;
            break;
        }

        case Mode::docked:
        {
            // The docked strip spans the whole area's width at its top, with the free strip's
            // height limited to 90..220, or 130 when no strip was ever stored.
            const auto height = (stripBounds.getWidth() > 0 && stripBounds.getHeight() > 0)
                                    ? juce::jlimit (90, 220, stripBounds.getHeight())
                                    : 130;
            // These bounds are not stored, since storeBounds keeps nothing for a docked window.
            layout.bounds = fitToLimits ({ ua.getX(), ua.getY(), ua.getWidth(), height }, layout, ua, frame);
            break;
        }

        case Mode::strip:
        {
            // The default strip stands 20 pixels in from the area's corner and is 130 high.
            if (! isUsable (stripBounds, ua))
                stripBounds = { ua.getX() + 20, ua.getY() + 20, juce::jmin (ua.getWidth() - 40, 1700), 130 };

            stripBounds = fitToLimits (stripBounds, layout, ua, frame);
            layout.bounds = stripBounds;
            break;
        }
    }

    return layout;
}

void WindowState::storeBounds (juce::Rectangle<int> windowBounds) noexcept
{
    if (isBig)
        bigBounds = windowBounds;
    else if (! docked)
        stripBounds = windowBounds;
}

juce::Rectangle<int> WindowState::rectangleFromVar (const juce::var& object, const juce::Identifier& key)
{
    const auto* array = object[key].getArray();

    // An empty rectangle fails isUsable, so computeLayout replaces it with the mode's default.
    if (array == nullptr || array->size() != 4)
        return {};

    return { jsonToInt (array->getReference (0)), jsonToInt (array->getReference (1)),
             jsonToInt (array->getReference (2)), jsonToInt (array->getReference (3)) };
}

juce::var WindowState::rectangleToVar (juce::Rectangle<int> r)
{
    return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

void WindowState::readFrom (const juce::var& json)
{
    const auto* object = json.getDynamicObject();

    if (object == nullptr)
        return;

    // A missing or malformed rectangle key empties the field instead of keeping its earlier value.
    stripBounds = rectangleFromVar (json, "strip");
    bigBounds = rectangleFromVar (json, "big");

    // Unlike the rectangles, a missing flag takes its default here rather than keeping its current
    // value.
    auto flag = [object] (const char* key, bool missing)
    {
        const juce::Identifier id (key);
        return object->hasProperty (id) ? static_cast<bool> (object->getProperty (id)) : missing;
    };

    isBig = flag ("isBig", false);
    pinned = flag ("pinned", true);
    docked = flag ("docked", false);
}

juce::var WindowState::toVar() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("strip", rectangleToVar (stripBounds));
    object->setProperty ("big", rectangleToVar (bigBounds));
    object->setProperty ("isBig", isBig);
    object->setProperty ("pinned", pinned);
    object->setProperty ("docked", docked);
    return juce::var (object.release());
}

juce::File WindowState::getFile()
{
    return getDataFolder().getChildFile ("ventana.json");
}

void WindowState::load()
{
    readFrom (JsonFile::read (getFile()));
}

bool WindowState::save() const
{
    // The text is written with CRLF line endings and no byte-order mark.
    return getFile().replaceWithText (juce::JSON::toString (toVar()), false, false, "\r\n");
}
