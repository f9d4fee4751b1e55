// The message loop's state that window procedures need: who hears of the end of the session.
#pragma once

#include "ui/native.h"

namespace noruteka::win32 {

// The events of the loop now running, or null outside RunMessageLoop.
native::LoopEvents* RunningLoopEvents() noexcept;

}  // namespace noruteka::win32
