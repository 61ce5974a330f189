#pragma once

#include "app/Settings.h"
#include "ui/Impl.h"

#include <gtest/gtest.h>

#include <memory>

/** A main view for tests: no timer, and the audio input as its source, which finds no device
    here and so spares the wait for a capture start. The stored settings are the defaults apart
    from the source; call it inside a TempHome.
*/
inline std::unique_ptr<nuv::Impl> makeQuietView()
{
    Settings stored;
    stored.source = 1;
    EXPECT_TRUE (stored.save());

    auto view = std::make_unique<nuv::Impl>();
    view->stopTimer();
    return view;
}
