#include "app/JsonFile.h"

#include "platform/RegularFile.h"

// Mirrors how the framework's parser moves through the text, so that every bracket it would
// descend into is counted and nothing it reads as text is: a string opens with a double or a
// single quote and ends with the same quote, a backslash in it takes the next character along,
// and a minus sign makes the next character after any blanks the number's first digit, whatever
// that character is (a bracket or a quote there is no bracket or string to the parser). Characters
// are stepped over as the parser steps over them, also in a text that is not valid UTF-8. Where
// the two could still part ways, the parser stops there with an error, or the count here is the
// higher one.
bool JsonFile::parserStaysWithin (const juce::String& text, int depth)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    // Only an object or an array is parsed; the parser reads nothing after its end.
    if (*p != '{' && *p != '[')
        return true;

    int level = 0;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            for (;;)
            {
                if (p.isEmpty())
                    return true;

                const auto inString = p.getAndAdvance();

                if (inString == c)
                    break;

                if (inString == '\\' && ! p.isEmpty())
                    p.getAndAdvance();
            }
        }
        else if (c == '-')
        {
            p = p.findEndOfWhitespace();

            if (p.isEmpty())
                return true;

            p.getAndAdvance();
        }
        else if (c == '{' || c == '[')
        {
            if (++level > depth)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            if (--level == 0)
                return true;
        }
    }

    return true;
}

juce::var JsonFile::read (const juce::File& file)
{
    const auto text = RegularFile::readText (file, maxBytes);

    if (! text.has_value() || ! parserStaysWithin (*text, maxDepth))
        return {};

    return juce::JSON::parse (*text);
}
