// The recovery file on Linux: an open-file-description lock held while the run lasts, O_APPEND writes, fdatasync.
#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"
#include "storage/posix_io.h"
#include "storage/posix_path.h"
#include "storage/recovery_file.h"
#include "text/path_message.h"

namespace noruteka {
namespace {

// A descriptor closed with its object.
class Fd {
public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd() { Reset(-1); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  int Release() noexcept { return std::exchange(fd_, -1); }
  void Reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

int OpenForLog(const std::string& path, int extraFlags) noexcept {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | extraFlags, 0600);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// A write lock on the whole file, held by this open file (not by the process): 0, or the error
// (EAGAIN or EACCES when another holds it).
int LockForThisRun(int fd) noexcept {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &lock) == -1) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

class PosixRecoveryFile final : public RecoveryFile {
public:
  PosixRecoveryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string ReadAll() override {
    std::string content;
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_.Get(), buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EReadError(u"Cannot read " + PathForMessage(path_));
      if (n == 0) return content;
      content.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

  int Write(std::string_view bytes) override { return os::WriteAll(fd_.Get(), bytes); }
  int Flush() override { return os::SyncRetrying(fd_.Get(), true); }

  int Replace(std::string_view bytes) override {
    const std::string temporary = path_ + ".new";
    Fd fd(OpenForLog(temporary, O_CREAT | O_TRUNC));
    if (!fd.Valid()) return errno;
    int error = os::WriteAll(fd.Get(), bytes);
    if (error == 0) error = os::SyncRetrying(fd.Get(), true);
    // Locked before it takes the name: no other run can take the new file in between.
    if (error == 0) error = LockForThisRun(fd.Get());
    if (error == 0 && ::rename(temporary.c_str(), path_.c_str()) != 0) error = errno;
    if (error != 0) {
      ::unlink(temporary.c_str());
      return error;
    }
    fd_.Reset(fd.Release());
    return SyncFolder();
  }

  void Remove() noexcept override {
    ::unlink(path_.c_str());
    fd_.Reset(-1);
  }

private:
  // The new name is on the disk only once the folder is.
  int SyncFolder() const noexcept {
    Fd folder(::open(os::FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) return errno;
    return ::fsync(folder.Get()) == 0 ? 0 : errno;
  }

  std::string path_;
  Fd fd_;
};

}  // namespace

std::unique_ptr<RecoveryFile> OpenRecoveryFile(const PathString& path, RecoveryFileOpening& opening) {
  opening = RecoveryFileOpening::Failed;
  Fd fd(OpenForLog(path, O_CREAT));
  if (!fd.Valid()) return nullptr;
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  const int locked = LockForThisRun(fd.Get());
  if (locked != 0) {
    if (locked == EAGAIN || locked == EACCES) opening = RecoveryFileOpening::HeldByAnother;
    return nullptr;
  }
  opening = RecoveryFileOpening::Opened;
  return std::make_unique<PosixRecoveryFile>(path, fd.Release());
}

}  // namespace noruteka
