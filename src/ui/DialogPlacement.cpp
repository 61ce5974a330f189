/*
 * Keeps dialogs, native frame included, inside the usable area of the display they opened on.
 * keepOnScreen hands the dialog to fit, which reads the peer's frame (a zero border while
 * unknown), computes the fitted bounds with fitInside, and moves the dialog only when these
 * differ. A window with a title bar whose frame is still unknown is checked again every 20 ms.
 * keepNewAlertOnScreen posts a call that finds the front-most modal alert box and fits it.
 */
#include "ui/DialogPlacement.h"

namespace
{
    constexpr int recheckMs = 20;
    constexpr int maxRechecks = 150;

    // A present but all-zero border counts as unknown, so the rechecks go on until the native
    // frame reports a size.
    bool hasKnownFrame (const juce::ComponentPeer& peer)
    {
        const auto frame = peer.getFrameSizeIfPresent();
        return frame && (frame->getTopAndBottom() != 0 || frame->getLeftAndRight() != 0);
    }

    // The SafePointer turns a delayed recheck into nothing once the dialog has been deleted.
    void fit (juce::Component::SafePointer<juce::Component> dialog, int rechecksLeft)
    {
        if (dialog == nullptr)
            return;

        auto* peer = dialog->getPeer();

        if (peer == nullptr)
            return;

        const auto knownFrame = peer->getFrameSizeIfPresent();
        const auto frame = knownFrame ? *knownFrame : juce::BorderSize<int>();
        const auto bounds = dialog->getScreenBounds();

        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        {
            const auto area = display->userArea.getSmallestIntegerContainer();
            const auto fitted = DialogPlacement::fitInside (bounds, frame, area);

            if (fitted != bounds)
                dialog->setBounds (fitted);
        }

        const bool framed = (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0;

        // Each recheck passes one fewer; 150 rechecks of 20 ms give the 3 s limit.
        if (framed && ! hasKnownFrame (*peer) && rechecksLeft > 0)
            juce::Timer::callAfterDelay (recheckMs, [dialog, rechecksLeft] { fit (dialog, rechecksLeft - 1); });
    }
}

juce::Rectangle<int> DialogPlacement::fitInside (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                                 juce::Rectangle<int> area)
{
    // Example: bounds at y = -10 with a 30-pixel top frame and an area from y = 0: the outer
    // rectangle starts at -40, is moved to 0, and the content ends up at y = 30.
    return frame.subtractedFrom (frame.addedTo (bounds).constrainedWithin (area));
}

void DialogPlacement::keepOnScreen (juce::Component& dialog)
{
    fit (&dialog, maxRechecks);
}

void DialogPlacement::keepNewAlertOnScreen()
{
    // The framework opens the box from the message queue, after the call that asked for it; this
    // comes next in the queue.
    juce::MessageManager::callAsync ([]
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            keepOnScreen (*alert);
    });
}
