#include "ui/TextLine.h"

#include "audio/Analyser.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

juce::Font makeMonoFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), height,
                                          bold ? juce::Font::bold : juce::Font::plain));
}

namespace
{
/** A line of glyphs with the union of their boxes, with and without the blanks. */
struct SetLine
{
    juce::GlyphArrangement glyphs;
    juce::Rectangle<float> bounds, inkBounds;
};

/** One font's characters as the shaper sets them alone, and which neighbours it sets side by side
    exactly as they are alone. Shaping a line costs far more than drawing it, and the readings
    change with nearly every frame; for the characters and pairs found plain here (no fallback
    font, mark, ligature, alternate or kerning), a line put together from the single glyphs is
    the shaper's line, glyph for glyph and position for position. Message thread only, like all
    painting.
*/
class GlyphTable final
{
public:
    explicit GlyphTable (const juce::Font& f) : font (f) {}

    const juce::Font font;

    /** Fills the line with the text's glyphs along the baseline at 0 from x = 0, as
        GlyphArrangement::addLineOfText would; or returns false when the text needs the shaper.
        Without placeGlyphs only the line's boxes are found, which is all a measure needs.
    */
    bool layOut (const juce::String& text, SetLine& line, bool placeGlyphs)
    {
        line.glyphs.clear();
        line.bounds = line.inkBounds = {};
        auto pen = 0.0f;
        juce::juce_wchar previous = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const auto* glyph = find (c);

            if (glyph == nullptr || (previous != 0 && ! pairIsPlain (previous, c)))
                return false;

            if (placeGlyphs)
            {
                auto placed = glyph->glyph;
                placed.moveBy (pen, 0.0f);
                line.glyphs.addGlyph (placed);
            }

            // The glyph's box as PositionedGlyph::getBounds gives it, without asking the font.
            const juce::Rectangle<float> box (glyph->glyph.getLeft() + pen, glyph->box.getY(), glyph->advance, glyph->box.getHeight());
            line.bounds = line.bounds.getUnion (box);

            if (! glyph->glyph.isWhitespace())
                line.inkBounds = line.inkBounds.getUnion (box);

            pen += glyph->advance;
            previous = c;
        }

        return true;
    }

private:
    struct Glyph
    {
        juce::PositionedGlyph glyph;
        juce::Rectangle<float> box;
        float advance = 0.0f;
        bool plain = false;
    };

    /** Left-to-right scripts without joining forms, and the common punctuation; everything else
        (controls, line breaks, marks, right-to-left and joining scripts) goes to the shaper.
    */
    static bool mayBePlain (juce::juce_wchar c)
    {
        return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c < 0x300) || (c >= 0x370 && c < 0x590)
            || (c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x205f);
    }

    const Glyph* find (juce::juce_wchar c)
    {
        const auto code = (juce::uint32) c;

        if (code < numAscii && ascii[code] != nullptr)
            return ascii[code]->plain ? ascii[code] : nullptr;

        if (! mayBePlain (c))
            return nullptr;

        auto [it, added] = glyphs.try_emplace (c);

        if (added)
            it->second = shapeAlone (c);

        // The map's entries stay where they are as it grows.
        if (code < numAscii)
            ascii[code] = &it->second;

        return it->second.plain ? &it->second : nullptr;
    }

    Glyph shapeAlone (juce::juce_wchar c) const
    {
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);

        if (arrangement.getNumGlyphs() != 1)
            return {};

        const auto& g = arrangement.getGlyph (0);

        if (g.getCharacter() != c || g.getLeft() != 0.0f || g.getBaselineY() != 0.0f)
            return {};

        return { g, g.getBounds(), g.getBounds().getWidth(), true };
    }

    /** True when the shaper sets the two characters side by side exactly as they are alone: the
        same glyphs (by their outlines and boxes), the second one advance after the first.
    */
    bool pairIsPlain (juce::juce_wchar a, juce::juce_wchar b)
    {
        // The readings' characters are looked up on every frame, so the common ones go straight
        // to their answer; the others are kept by their codes.
        if ((juce::uint32) a < numAscii && (juce::uint32) b < numAscii)
        {
            auto& known = asciiPairs[(size_t) a * numAscii + (size_t) b];

            if (known == pairUnknown)
                known = isSetAsAlone (a, b) ? pairPlain : pairNotPlain;

            return known == pairPlain;
        }

        const auto key = ((juce::uint64) (juce::uint32) a << 32) | (juce::uint32) b;
        auto [it, added] = pairs.try_emplace (key, false);

        if (added)
            it->second = isSetAsAlone (a, b);

        return it->second;
    }

    /** Asks the shaper for the pair (both characters are in the table already). */
    bool isSetAsAlone (juce::juce_wchar a, juce::juce_wchar b)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (font, juce::String::charToString (a) + juce::String::charToString (b), 0.0f, 0.0f);
        const auto& first = glyphs[a];
        auto second = glyphs[b].glyph;
        second.moveBy (first.advance, 0.0f);

        const auto same = [] (const juce::PositionedGlyph& x, const juce::PositionedGlyph& y)
        {
            juce::Path px, py;
            x.createPath (px);
            y.createPath (py);
            return x.getCharacter() == y.getCharacter() && x.isWhitespace() == y.isWhitespace()
                && x.getBounds() == y.getBounds() && x.getBaselineY() == y.getBaselineY() && px == py;
        };

        return arrangement.getNumGlyphs() == 2 && same (arrangement.getGlyph (0), first.glyph)
            && same (arrangement.getGlyph (1), second);
    }

    std::unordered_map<juce::juce_wchar, Glyph> glyphs;
    std::unordered_map<juce::uint64, bool> pairs;

    static constexpr juce::uint32 numAscii = 128;
    enum : juce::uint8 { pairUnknown, pairPlain, pairNotPlain };
    std::array<const Glyph*, numAscii> ascii {};
    std::array<juce::uint8, numAscii * numAscii> asciiPairs {};
};

/** Every font's table, and the line that drawReading puts together. Deleted with the
    framework's own font caches at shutdown, as it holds fonts and their typefaces.
*/
class GlyphTables final : public juce::DeletedAtShutdown
{
public:
    GlyphTables() = default;

    ~GlyphTables() override
    {
        clearSingletonInstance();
    }

    /** Lays the text out without shaping it when the font's table allows; see GlyphTable. */
    bool layOut (const juce::Font& font, const juce::String& text, SetLine& line, bool placeGlyphs)
    {
        if (font.isUnderlined() || text.isEmpty())
            return false;

        auto found = std::find_if (tables.begin(), tables.end(), [&font] (const auto& t) { return t->font == font; });

        if (found == tables.end())
        {
            // A bounded set: the view uses a handful of sizes of one typeface.
            if (tables.size() >= 32)
                tables.clear();

            tables.push_back (std::make_unique<GlyphTable> (font));
            found = std::prev (tables.end());
        }

        return (*found)->layOut (text, line, placeGlyphs);
    }

    SetLine line;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_INLINE (GlyphTables, false)

private:
    std::vector<std::unique_ptr<GlyphTable>> tables;
};

bool layOutSimply (const juce::Font& font, const juce::String& text, SetLine& line, bool placeGlyphs = true)
{
    return GlyphTables::getInstance()->layOut (font, text, line, placeGlyphs);
}
} // namespace

void drawTextLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Font font, juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

bool readingsFromSingleGlyphs = true;

void drawReading (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Font font, juce::Colour colour, juce::Justification justification)
{
    if (! readingsFromSingleGlyphs)
    {
        drawTextLine (g, text, area, font, colour, justification);
        return;
    }

    g.setFont (font);
    g.setColour (colour);

    if (text.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // What Graphics::drawText does, but with the line put together from the font's glyphs
    // instead of shaped; a line that does not fit its box goes to drawText, which cuts it where
    // the shaper breaks it, and so does the rare justified one.
    auto& line = GlyphTables::getInstance()->line;

    if (justification.testFlags (juce::Justification::horizontallyJustified)
        || ! layOutSimply (font, text, line) || line.bounds.getRight() > area.getWidth() - 0.01f)
    {
        g.drawText (text, area, justification, false);
        return;
    }

    // As GlyphArrangement::justifyGlyphs places the line in the box, from the boxes kept.
    const auto width = area.getWidth();
    const auto height = area.getHeight();
    const auto bb = justification.testFlags (juce::Justification::horizontallyCentred) ? line.inkBounds : line.bounds;
    auto deltaX = 0.0f, deltaY = 0.0f;

    if (justification.testFlags (juce::Justification::horizontallyCentred))  deltaX += (width - bb.getWidth()) * 0.5f - bb.getX();
    else if (justification.testFlags (juce::Justification::right))           deltaX += width - bb.getRight();
    else                                                                     deltaX -= bb.getX();

    if (justification.testFlags (juce::Justification::top))                   deltaY -= bb.getY();
    else if (justification.testFlags (juce::Justification::bottom))           deltaY += height - bb.getBottom();
    else                                                                     deltaY += (height - bb.getHeight()) * 0.5f - bb.getY();

    line.glyphs.moveRangeOfGlyphs (0, line.glyphs.getNumGlyphs(), deltaX, deltaY);
    line.glyphs.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}

bool isSetFromSingleGlyphs (const juce::Font& font, const juce::String& text)
{
    SetLine line;
    return layOutSimply (font, text, line, false);
}

float getTextWidth (const juce::Font& font, const juce::String& text)
{
    if (! readingsFromSingleGlyphs)
        return juce::GlyphArrangement::getStringWidth (font, text);

    if (auto& line = GlyphTables::getInstance()->line; layOutSimply (font, text, line, false))
        return line.bounds.getWidth();

    // Every frame asks for the same few widths (the theme's name, a status message), and shaping
    // a text costs more than drawing it; so the last few widths are kept. Message thread only.
    static std::map<juce::String, float> recent;
    const auto key = juce::String (font.getHeight()) + (font.isBold() ? "b|" : "|") + font.getTypefaceName() + "|" + text;

    if (const auto found = recent.find (key); found != recent.end())
        return found->second;

    if (recent.size() >= 32)
        recent.clear();

    const auto width = juce::GlyphArrangement::getStringWidth (font, text);
    recent.emplace (key, width);
    return width;
}

juce::String formatFixed (double value, int decimals)
{
    return juce::String (value, decimals);
}

juce::String formatLoudness (float lufs)
{
    return lufs > -70.0f ? formatFixed (lufs, 1) : juce::String ("--");
}

juce::String formatTruePeak (float dbtp)
{
    return dbtp > -90.0f ? formatFixed (dbtp, 1) : juce::String ("--");
}

juce::String formatSpectrumNote (float frequency)
{
    const auto hz = frequency < 100.0f ? formatFixed (frequency, 1) : juce::String (juce::roundToInt (frequency));
    return hz + juce::String::fromUTF8 (u8" Hz · ") + noteNameForFrequency (frequency);
}

juce::String formatSpectrumReadout (float frequency, float level)
{
    return formatFixed (level, 1) + juce::String::fromUTF8 (u8" dB · ") + formatSpectrumNote (frequency);
}

juce::String formatRecordedSize (juce::int64 frames)
{
    return juce::String (juce::roundToInt ((double) frames * 8.0 / (double) (1 << 20))) + " MB";
}
