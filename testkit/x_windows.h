// Finding a program's window on an X display, by the pid it names in _NET_WM_PID.
#pragma once

#include <sys/types.h>

struct _XDisplay;

namespace noruteka::testkit {

// The mapped top-level window (no override-redirect popup) whose _NET_WM_PID is pid, also when a
// window manager has put it inside its frame; 0 when it has none yet. It asks once: the caller
// polls, at the pace its measure needs.
unsigned long MappedWindowOf(::_XDisplay* display, pid_t pid);

}  // namespace noruteka::testkit
