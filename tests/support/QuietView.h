#pragma once

#include "app/Settings.h"
#include "support/MessagePump.h"
#include "ui/Impl.h"

#include <gtest/gtest.h>

#include <memory>

/** A main view for tests: no timer, and the audio input as its source, which finds no device
    here and so spares the wait for a capture start; returned once its source start is done.
    The stored settings are the defaults apart from the source; call it inside a TempHome.
*/
inline std::unique_ptr<nuv::Impl> makeQuietView()
{
    Settings stored;
    stored.source = 1;
    EXPECT_TRUE (stored.save());

    auto view = std::make_unique<nuv::Impl>();
    view->stopTimer();

    // Its source start's outcome, which comes back through the message loop, is in before the
    // test sets anything of its own.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! view->sourceStarting; }, patientMs));
    return view;
}
