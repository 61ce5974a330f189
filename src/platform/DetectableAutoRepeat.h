#pragma once

/** Asks the display to send a held key's repeats as presses alone.

    By default X sends each repeat of a held key as a release followed by a press with the same
    time stamp. The framework drops such a release only when its press has already arrived, which
    it sometimes has not: then a held key looks released and pressed again. With detectable
    auto-repeat the display sends a key's release only when the key really goes up, so the order
    of the key events alone tells a held key from a new press, however late they are handled.
*/
struct DetectableAutoRepeat
{
    /** Sets it on the framework's own connection to the display, once that connection is open
        (nothing without one). True when the display does it.
    */
    static bool enable();
};
