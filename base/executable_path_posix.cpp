// The executable's path on Linux: the link /proc/self/exe.
#include "base/executable_path.h"

#include <vector>

#include <unistd.h>

namespace noruteka {

PathString ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return PathString();
    if (static_cast<std::size_t>(n) < buffer.size()) return PathString(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace noruteka
