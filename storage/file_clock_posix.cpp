// The file system's clock on Linux: the system's real time, as the kernel stamps a file's changes.
#include <time.h>

#include "storage/file_system.h"

namespace noruteka::fs {

std::int64_t FileSystem::Now() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace noruteka::fs
