// The running executable's full path, as the system reports it.
#pragma once

#include "base/path_string.h"

namespace noruteka {

// The running executable's full path as the system reports it: /proc/self/exe on Linux;
// GetModuleFileNameW with room for 260 characters on Windows, so a longer path is cut to 259, as
// the classic path limit cuts it. Empty when the system does not tell.
PathString ExecutablePath();

}  // namespace noruteka
