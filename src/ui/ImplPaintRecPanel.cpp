/*
 * Paints the REC panel: the record button, one or two status rows below it, and three small icon
 * buttons. getRecPanelRows picks one of four states from the finishing flag, the recorder's atomic
 * recording flag, the last result with its status expiry, and the audio source, and supplies the
 * row texts. paintRecPanel draws the button from the recording flag, then the rows by state, with
 * Layout supplying the geometry and whether a second row fits. areSmallButtonsDecor decides
 * whether the small buttons are left to the decor or drawn here over the rows.
 */
#include "ui/Impl.h"

#include "ui/TextLine.h"

namespace nuv
{

Impl::RecPanelRows Impl::getRecPanelRows() const
{
    // Checked first: stopAndFinish stops the recorder before it sets finishing, so this state
    // takes precedence over both recording and success.
    if (finishing)
        return { RecPanelRows::State::finishing, {}, {} };

    if (recorder.recording.load())
    {
        const auto samples = recorder.samplesWritten.load();
        // Elapsed time from the sample count, with a zero rate giving 0 s instead of a division by
        // zero; 96000 samples at 48000 Hz give 2.0 s.
        const auto seconds = recorder.sampleRate > 0.0 ? (double) samples / recorder.sampleRate : 0.0;
        return { RecPanelRows::State::recording, formatMinutesSeconds (seconds), formatRecordedSize (samples) };
    }

    // The success rows last exactly as long as the newest status message.
    if (lastResult.ok && isBeforeExpiry (toastExpiry))
        return { RecPanelRows::State::success, juce::String::fromUTF8 (u8"✓ listo"), "abrir" };

    // After a fallback to the audio input the error text stays but a device runs: that is "listo".
    // A source that stopped delivering altogether is no better than none.
    return { RecPanelRows::State::idle,
             audioMissing || (sourceError.isNotEmpty() && sourceName.isEmpty()) ? "sin audio" : "listo",
             settings.source != 0 && ! audioArrived ? "entrada" : "audio PC" };
}

void Impl::paintRecPanel (juce::Graphics& g, const Theme& t, juce::Rectangle<float> r) const
{
    // The big look depends on the whole component's height, not on the panel's rectangle.
    const auto big = Layout::isBigLook ((float) getHeight());
    const auto button = Layout::getRecButton (r, big);
    const auto bx = button.getX();
    const auto by = button.getY();
    const auto bh = button.getHeight();
    const auto rowBase = Layout::getRecRowBase (r, big);
    const auto secondRow = Layout::hasRecSecondRow (r, big);

    const bool recording = recorder.recording.load();

    //============================================================================== REC button
    juce::Colour markColour = t.c5;
    juce::Colour labelColour = t.c3;

    if (recording)
    {
        // A translucent halo reaching 3 pixels beyond the button, with the solid button filled
        // over it.
        g.setColour (t.c5.withAlpha ((juce::uint8) 0x59));
        g.fillRect (button.expanded (3.0f));
        g.setColour (t.c5);
        g.fillRect (button);

        // On the filled button, the mark and label switch to white in light themes and to c0
        // otherwise.
        markColour = labelColour = t.light ? juce::Colours::white : t.c0;
    }
    else
    {
        g.setColour (recHover ? t.c3 : t.c2);
        g.drawRect (button, 1.5f);
    }

    g.setColour (markColour);
    g.fillRect (juce::Rectangle<float> (bx + 10.0f, by + bh / 2.0f - 5.0f, 10.0f, 10.0f));
    drawTextLine (g, "REC", { bx + 26.0f, by, 36.0f, bh }, makeMonoFont (12.0f, true), labelColour,
                  juce::Justification::centredLeft);

    //============================================================================== rows
    const juce::Rectangle<float> row1 (r.getX(), rowBase, r.getWidth(), 16.0f);
    const juce::Rectangle<float> row2 (r.getX(), rowBase + 15.0f, r.getWidth(), 13.0f);

    const auto rows = getRecPanelRows();
    const auto smallFont = makeMonoFont (9.5f, false);

    auto row2Colour = t.c2;

    switch (rows.state)
    {
        case RecPanelRows::State::finishing:
            g.setColour (t.c1);
            g.fillRect (juce::Rectangle<float> (bx, rowBase + 4.0f, 62.0f, 5.0f));
            g.setColour (t.c3);
            // The bar is 62 pixels at full progress, so 0.5 gives 31 pixels; jmax stops a negative
            // width, but nothing caps progress above 1.
            g.fillRect (juce::Rectangle<float> (bx, rowBase + 4.0f, juce::jmax (0.0f, 62.0f * finishProgress), 5.0f));

            // The finishing state carries an empty second row, so the shared row-2 drawing below
            // draws nothing and this text takes its place, 12 pixels down.
            if (secondRow)
                drawTextLine (g, juce::String::fromUTF8 (u8"volumen…"), { r.getX(), rowBase + 12.0f, r.getWidth(), 14.0f },
                              smallFont, t.c2, juce::Justification::centred);
            break;

        case RecPanelRows::State::recording:
            drawTextLine (g, rows.row1, row1, makeMonoFont (12.0f, true), t.c5, juce::Justification::centred);
            break;

        case RecPanelRows::State::success:
            drawTextLine (g, rows.row1, row1, makeMonoFont (11.0f, true), t.c3, juce::Justification::centred);
            break;

        case RecPanelRows::State::idle:
            drawTextLine (g, rows.row1, row1, makeMonoFont (11.0f, true), t.c2, juce::Justification::centred);
            // In the idle state the second row is dimmed to alpha 0xbf.
            row2Colour = t.c2.withAlpha ((juce::uint8) 0xbf);
            break;
    }

    // The lowest strips have room for the first row only.
    if (secondRow && rows.row2.isNotEmpty())
        drawTextLine (g, rows.row2, row2, smallFont, row2Colour, juce::Justification::centred);

    // The small buttons belong to the decor, unless the rows run under them (in the lowest strips)
    // and they must be drawn over the rows.
    if (! areSmallButtonsDecor (r))
        paintSmallButtons (g, t, r);
}

// The small buttons count as decor only when the rows end at or above the top of the first small
// button.
bool Impl::areSmallButtonsDecor (juce::Rectangle<float> r) const
{
    const auto rowsBottom = Layout::getRecRowsBottom (r, Layout::isBigLook ((float) getHeight()));
    return rowsBottom <= Layout::getSmallButton (r, 0).getY();
}

void Impl::paintSmallButtons (juce::Graphics& g, const Theme& t, juce::Rectangle<float> r) const
{
    const auto big = Layout::isBigLook ((float) getHeight());

    for (int i = 0; i < 3; ++i)
    {
        const auto cell = Layout::getSmallButton (r, i);
        const auto cx = cell.getCentreX();
        const auto cy = cell.getY() + 10.0f;

        // hoveredButton is compared with the loop index, so only the hovered icon gets c3.
        g.setColour (hoveredButton == i ? t.c3 : t.c2.withAlpha ((juce::uint8) 0xcc));

        if (i == 0)
        {
            g.drawEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, 1.4f);

            juce::Path half;
            // In JUCE, angles from 0 to pi run clockwise from twelve o'clock, so closing the arc
            // fills the circle's right half.
            half.addCentredArc (cx, cy, 6.0f, 6.0f, 0.0f, 0.0f, juce::MathConstants<float>::pi, true);
            half.closeSubPath();
            g.fillPath (half);
        }
        else if (i == 1)
        {
            juce::Path glyph;

            // The big look draws a flat bar; otherwise two corner brackets, top-left and
            // bottom-right.
            if (big)
            {
                glyph.addRectangle (cx - 7.0f, cy - 2.0f, 14.0f, 4.0f);
            }
            else
            {
                glyph.startNewSubPath (cx - 6.0f, cy - 2.0f);
                glyph.lineTo (cx - 6.0f, cy - 6.0f);
                glyph.lineTo (cx - 2.0f, cy - 6.0f);
                glyph.startNewSubPath (cx + 6.0f, cy + 2.0f);
                glyph.lineTo (cx + 6.0f, cy + 6.0f);
                glyph.lineTo (cx + 2.0f, cy + 6.0f);
            }

            g.strokePath (glyph, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        else
        {
            // Three dots, 5 pixels apart, centred on the cell.
            for (auto k : { -5.0f, 0.0f, 5.0f })
                g.fillEllipse (cx + k - 1.5f, cy - 1.5f, 3.0f, 3.0f);
        }
    }
}

} // namespace nuv
