#include "app/JsonFile.h"

#include "platform/RegularFile.h"

bool JsonFile::nestsDeeperThan (const juce::String& text, int depth)
{
    int level = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (c == '\\')
            {
                ++p;

                if (p.isEmpty())
                    break;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            if (++level > depth)
                return true;
        }
        else if (c == '}' || c == ']')
        {
            --level;
        }
    }

    return false;
}

juce::var JsonFile::read (const juce::File& file)
{
    const auto text = RegularFile::readText (file, maxBytes);

    if (! text.has_value() || nestsDeeperThan (*text, maxDepth))
        return {};

    return juce::JSON::parse (*text);
}
