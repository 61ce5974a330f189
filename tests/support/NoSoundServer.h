#pragma once

#include "support/ScopedVariable.h"

/** Points the program at a sound server that is not there, for the length of a test, so that
    only the test feeds audio.
*/
class NoSoundServer final : private ScopedVariable
{
public:
    NoSoundServer() : ScopedVariable ("PULSE_SERVER", "unix:/nonexistent/nuvaro-no-server") {}
};
