#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nuv
{

class WindowControl;

/** The main view as the window sees it. All of it runs on the message thread. */
class View : public juce::Component
{
public:
    /** Hands over the window's control interface; called once, right after the view is made. */
    virtual void setWindowControl (WindowControl* control) = 0;

    /** True while a recording runs or its finishing job has not yet reported back. */
    virtual bool isBusy() const = 0;

    /** Returns once the recording is finished: a running finishing job has ended, or a running
        recording has been stopped and finished on this thread. True when the program may end
        now; false when the finishing failed and the user is being told so: the view asks the
        window to close again once they have read it.
    */
    virtual bool finishBeforeQuit() = 0;

    /** The background colour of the current theme, cross-faded while a theme change runs. */
    virtual juce::Colour getBackgroundColour() const = 0;

    /** Feeds one stereo block as if it came from a source at the given rate. */
    virtual void pushAudioAtRate (const float* left, const float* right, int frames, double sampleRate) = 0;

    /** Runs one interface frame of the given length. */
    virtual void tick (double seconds) = 0;

    /** Shows a theme at once, without a cross-fade and without saving the settings. */
    virtual void setTheme (int index) = 0;

    /** Starts or stops a recording when that changes its state. */
    virtual void setRecording (bool on) = 0;
};

} // namespace nuv
