#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws into an ARGB or RGB image directly, giving the very pixels that JUCE's software renderer
    gives for the same drawing in a clip of one rectangle.

    For drawings of many small parts, such as a line drawn as a rectangle per pixel column: the
    renderer pays for each call (its state, its clip list, a filler set up afresh) far more than
    for the few pixels the call fills. A drawing made here is put onto a Graphics in one call.

    Coordinates are the view's: the image holds the view's pixels from `origin` on, and nothing
    outside `clip` is touched; the clip must lie inside the image. An RGB canvas is for opaque
    pictures. Message thread only.
*/
class PixelCanvas final
{
public:
    PixelCanvas (juce::Image& image, juce::Point<int> origin, juce::Rectangle<int> clip);

    /** A linear gradient fill made ready as the renderer makes it for each fill (opacity applied,
        lookup table built), so that this is done once per gradient rather than once per frame.
    */
    class LinearGradient final
    {
    public:
        LinearGradient() = default;

        /** fill must be a linear gradient, untransformed or only moved. */
        explicit LinearGradient (const juce::FillType& fill);

        bool isValid() const noexcept   { return numEntries > 0; }

    private:
        friend class PixelCanvas;

        juce::ColourGradient gradient;
        juce::HeapBlock<juce::PixelARGB> lookup;
        int numEntries = 0;
    };

    /** Copies the pixels inside the clip from source, an opaque picture of either format that
        holds the view's pixels from sourceOrigin on.
    */
    void copyFrom (const juce::Image& source, juce::Point<int> sourceOrigin = {});

    /** As Graphics::fillRect (Rectangle<float>) in a colour. */
    void fillRect (juce::Rectangle<float> area, juce::PixelARGB colour);

    /** As Graphics::fillAll with the gradient, over what the canvas holds. */
    void fillAll (const LinearGradient& gradient);

    /** As Graphics::fillPath with the gradient. The pixels the path covers wholly are copied from
        covered instead of blended afresh: an image like this canvas's (same origin and size) that
        holds the gradient filled over the same pixels as lie under the path here (see fillAll).
    */
    void fillPath (const juce::Path& path, const LinearGradient& gradient, const juce::Image& covered);

private:
    juce::Image::BitmapData pixels;
    const juce::Point<int> origin;
    const juce::Rectangle<int> clip;

    JUCE_DECLARE_NON_COPYABLE (PixelCanvas)
};

/** Draws the part of an opaque image that falls in area, placed with its top left at position, as
    Graphics::drawImageAt draws it there at full opacity, to the very pixel: in the software
    renderer, at a whole-pixel offset and in a clip of rectangles, each row is copied straight into
    the renderer's image. The renderer itself would build an edge table of the clip for every call
    and blend each pixel.

    False, with nothing drawn, when the context is any other (another renderer, a transform beyond
    a move, a clip shaped by a path, an opacity below full): the caller then draws through the
    Graphics. Every pixel of the image must be opaque.
*/
bool copyOpaqueImage (juce::Graphics& g, const juce::Image& image, juce::Point<int> position, juce::Rectangle<int> area);
