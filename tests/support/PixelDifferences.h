#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <cstring>

/** Where two pictures of the same size differ by more than a tolerance in some channel: how many
    pixels, the first of them, and the largest difference in any channel of any pixel.
*/
struct PixelDifferences
{
    int count = 0;
    int largest = 0;
    juce::Point<int> first;

    static PixelDifferences between (const juce::Image& a, const juce::Image& b, int tolerance)
    {
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
        PixelDifferences result;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            const auto* la = reinterpret_cast<const juce::uint32*> (pa.getLinePointer (y));
            const auto* lb = reinterpret_cast<const juce::uint32*> (pb.getLinePointer (y));

            if (std::memcmp (la, lb, (size_t) a.getWidth() * sizeof (juce::uint32)) == 0)
                continue;

            for (int x = 0; x < a.getWidth(); ++x)
            {
                int d = 0;

                for (int shift = 0; shift < 32; shift += 8)
                    d = juce::jmax (d, std::abs ((int) ((la[x] >> shift) & 0xff) - (int) ((lb[x] >> shift) & 0xff)));

                result.largest = juce::jmax (result.largest, d);

                if (d > tolerance && result.count++ == 0)
                    result.first = { x, y };
            }
        }

        return result;
    }
};
