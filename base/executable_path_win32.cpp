// The executable's path on Windows: the module's file name, in a buffer of the classic path limit.
#include "base/executable_path.h"

#include <windows.h>

namespace noruteka {

PathString ExecutablePath() {
  wchar_t buffer[260];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 260);
  return PathString(buffer, length < 260 ? length : 259);
}

}  // namespace noruteka
