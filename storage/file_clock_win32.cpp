// The file system's clock on Windows: the system's time in 100-nanosecond steps since 1601, as a
// file's last write is stamped.
#include <windows.h>

#include "storage/file_system.h"

namespace noruteka::fs {

std::int64_t FileSystem::Now() noexcept {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t steps = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(steps) * 100;
}

}  // namespace noruteka::fs
