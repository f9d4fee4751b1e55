// Writes and flushes on a POSIX descriptor that retry an interrupted call, for storage's Linux files.
#pragma once

#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace noruteka::os {

// Writes all bytes; returns the errno of a failed write (0 on success).
inline int WriteAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// fsync, or with dataOnly fdatasync (the file's bytes and size, not its times); 0 or the errno.
inline int SyncRetrying(int fd, bool dataOnly = false) noexcept {
  while ((dataOnly ? ::fdatasync(fd) : ::fsync(fd)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace noruteka::os
