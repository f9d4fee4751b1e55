// The file system on Linux: O_NOFOLLOW and O_EXCL opens, open-file-description locks, fdatasync, rename, fsync of
// folders.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include "base/path_parts.h"
#include "storage/file_system.h"
#include "storage/os_user.h"
#include "text/text_codec.h"

namespace noruteka::fs {
namespace {

Result Failure(int error) noexcept {
  Fault kind = Fault::Other;
  switch (error) {
    case ENOENT:
    case ENOTDIR: kind = Fault::NotFound; break;
    case EEXIST: kind = Fault::Exists; break;
    case ELOOP: kind = Fault::Link; break;  // O_NOFOLLOW met a link
    case EISDIR:
    case ENXIO:
    case ENODEV: kind = Fault::NotRegular; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: kind = Fault::Denied; break;
    case ENOSPC:
    case EDQUOT: kind = Fault::NoSpace; break;
    default: break;
  }
  return Result{kind, error};
}

Result LastFailure() noexcept { return Failure(errno); }

// open(2) that retries an interrupted call.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) noexcept {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Takes the hold as an open-file-description lock on the whole file, without waiting. A file
// system that has no locks gives it all the same.
Result TakeHold(int fd, Hold hold) noexcept {
  if (hold == Hold::Shared) return Result::Done();
  struct flock lock {};
  lock.l_type = hold == Hold::Readers ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &lock) == -1) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return Result{Fault::Held, errno};
    return Result::Done();  // ENOLCK, EINVAL, EOPNOTSUPP: no locks here
  }
  return Result::Done();
}

FileStatus StatusOf(const struct stat& status) noexcept {
  FileStatus result;
  if (S_ISREG(status.st_mode)) {
    result.Type = Kind::Regular;
  } else if (S_ISDIR(status.st_mode)) {
    result.Type = Kind::Folder;
  } else if (S_ISLNK(status.st_mode)) {
    result.Type = Kind::Link;
  } else {
    result.Type = Kind::Other;
  }
  result.Id = FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  result.Size = static_cast<std::uint64_t>(status.st_size);
  result.Modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  result.Mode = status.st_mode & 07777;
  result.Owner = status.st_uid;
  result.Group = status.st_gid;
  result.OwnedByUserOrAdmin = status.st_uid == ::geteuid() || status.st_uid == 0;
  result.Writable = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return result;
}

// The permission bits a newly created file gets: 0666 less the process's umask, read without
// changing it (another thread may be making a file).
mode_t NewFileMode() noexcept {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        std::fclose(status);
        return 0666 & ~static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
      }
    }
    std::fclose(status);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Whether the file system holding the open file makes up its owners and bits (FAT, exFAT, NTFS).
bool OwnersAreMadeUpOf(int fd) noexcept {
  struct statfs fileSystem {};
  struct stat status {};
  if (::fstatfs(fd, &fileSystem) != 0 || ::fstat(fd, &status) != 0) return false;
  try {
    return os::OwnersAreMadeUp(static_cast<std::int64_t>(fileSystem.f_type), static_cast<std::uint64_t>(status.st_dev));
  } catch (...) {
    return false;  // out of memory reading mountinfo: the refusal stands
  }
}

// fchmod, where the file system keeps permission bits at all. One that keeps none answers that
// it cannot (fusefat: ENOSYS; other FUSE drivers: EOPNOTSUPP), and FAT refuses bits it cannot
// hold (EPERM, without its "quiet" option): the file keeps the bits the mount gives every file.
Result SetBits(int fd, mode_t mode) noexcept {
  if (::fchmod(fd, mode) == 0) return Result::Done();
  const int error = errno;
  if (error == ENOSYS || error == EOPNOTSUPP) return Result::Done();
  if (error == EPERM && OwnersAreMadeUpOf(fd)) return Result::Done();
  return Failure(error);
}

class PosixFile final : public File {
public:
  explicit PosixFile(int fd) noexcept : fd_(fd) {}
  ~PosixFile() override { Close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Result Read(std::uint64_t at, std::span<char> into, std::size_t& got) override {
    got = 0;
    while (got < into.size()) {
      const ssize_t n = ::pread(fd_, into.data() + got, into.size() - got, static_cast<off_t>(at + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastFailure();
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return Result::Done();
  }

  Result Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastFailure();
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Result::Done();
  }

  Result Flush() override {
    // The data and the size, not the times: what a reader after a crash needs.
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return LastFailure();
    }
    return Result::Done();
  }

  FileStatus Status() override {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return FileStatus{};
    return StatusOf(status);
  }

  Result AdoptPermissions(const FileStatus* like) override {
    if (like == nullptr) return SetBits(fd_, NewFileMode());
    // The owner is kept where this process may set it (as root); otherwise the writer owns the file.
    if (like->Owner != ::geteuid() || like->Group != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd_, like->Owner, like->Group);
    }
    return SetBits(fd_, like->Mode & 07777);
  }

  Result Close() override {
    if (fd_ < 0) return Result::Done();
    const int fd = std::exchange(fd_, -1);
    // A close that reports EINTR has closed the descriptor all the same.
    if (::close(fd) != 0 && errno != EINTR) return LastFailure();
    return Result::Done();
  }

private:
  int fd_;
};

// Wraps a fresh descriptor: checks that it is a regular file and takes the hold.
std::unique_ptr<File> Wrapped(int fd, Hold hold, Result& result) {
  if (fd < 0) {
    result = LastFailure();
    return nullptr;
  }
  auto file = std::make_unique<PosixFile>(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    result = LastFailure();
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    result = Result{Fault::NotRegular, S_ISDIR(status.st_mode) ? EISDIR : EINVAL};
    return nullptr;
  }
  result = TakeHold(fd, hold);
  if (!result.Ok()) return nullptr;
  return file;
}

// The access mode a hold needs: a write lock needs a descriptor open for writing.
int AccessFor(Access access, Hold hold) noexcept {
  return access == Access::ReadAppend || hold == Hold::Alone ? O_RDWR | O_APPEND : O_RDONLY;
}

// Six characters for a temporary name, from the system's random source; the clock and the
// process stand in where it has none to give.
std::string RandomSuffix(int attempt) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::uint64_t state = 0;
  if (::getrandom(&state, sizeof state, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof state)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    state = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
            (0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(attempt + 1));
  }
  std::string suffix;
  for (int i = 0; i < 6; ++i, state /= 62) suffix += kAlphabet[state % 62];
  return suffix;
}

class PosixFileSystem final : public FileSystem {
public:
  std::unique_ptr<File> Open(const PathString& path, Access access, Hold hold, Result& result) override {
    // O_NONBLOCK: a FIFO must not wait for a writer; it is refused as no regular file.
    return Wrapped(OpenRetrying(path.c_str(), AccessFor(access, hold) | O_NOFOLLOW | O_NONBLOCK), hold, result);
  }

  std::unique_ptr<File> Create(const PathString& path, Hold hold, Result& result) override {
    return Wrapped(OpenRetrying(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0600), hold, result);
  }

  std::unique_ptr<File> OpenOrCreate(const PathString& path, Hold hold, Result& result) override {
    // Either step may lose a race with another process that makes or removes the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::unique_ptr<File> file = Open(path, fs::Access::ReadAppend, hold, result);
      if (file || result.Cause != Fault::NotFound) return file;
      file = Create(path, hold, result);
      if (file || result.Cause != Fault::Exists) return file;
    }
    return nullptr;
  }

  std::unique_ptr<File> CreateTemporary(const PathString& stem, Hold hold, PathString& name, Result& result) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = stem + "." + RandomSuffix(attempt) + ".tmp";
      std::unique_ptr<File> file = Create(name, hold, result);
      if (file || result.Cause != Fault::Exists) return file;
    }
    return nullptr;
  }

  Result Rename(const PathString& from, const PathString& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? Result::Done() : LastFailure();
  }

  Result RenameNew(const PathString& from, const PathString& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Result::Done();
    if (errno != EINVAL && errno != ENOSYS) return LastFailure();
    // A file system without RENAME_NOREPLACE: a second name, which fails on a taken one, then
    // the first name goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return Result::Done();
    }
    if (errno == EEXIST) return LastFailure();
    // Nor links (FAT): the name is looked at first; only another process could take it meanwhile.
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0) return Failure(EEXIST);
    return Rename(from, to);
  }

  Result Remove(const PathString& path) override {
    return ::unlink(path.c_str()) == 0 ? Result::Done() : LastFailure();
  }

  Result RemoveHeld(const PathString& path, File& /*file*/) override {
    // The lock stays with the open file until it closes.
    return Remove(path);
  }

  Result HardLink(const PathString& existing, const PathString& name) override {
    return ::link(existing.c_str(), name.c_str()) == 0 ? Result::Done() : LastFailure();
  }

  Result FlushFolder(const PathString& folder) override {
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return LastFailure();
    int error = 0;
    while (::fsync(fd) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    ::close(fd);
    // Some file systems cannot flush a folder (EINVAL) or are read-only (EROFS): their names are
    // as durable there as they get.
    if (error == EINVAL || error == EROFS) error = 0;
    return error == 0 ? Result::Done() : Failure(error);
  }

  Result MakeFolder(const PathString& path, bool forUserAlone) override {
    if (::mkdir(path.c_str(), forUserAlone ? 0700 : 0777) != 0) return LastFailure();
    return FlushFolder(FolderOf(path));
  }

  FileStatus Status(const PathString& path) override {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return FileStatus{};
    FileStatus result = StatusOf(status);
    if (result.Type == Kind::Regular) {
      // A read-only file stays read-only, also for root, whom the system lets write it.
      result.Writable = result.Writable && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    }
    return result;
  }

  std::vector<PathString> List(const PathString& folder, const PathString& prefix) override {
    std::vector<PathString> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || !name.starts_with(prefix)) continue;
      names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }

  Resolved ResolveUsersLinks(const PathString& path) override {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
      struct stat link {};
      if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return Resolved{at, false};
      if (link.st_uid != ::geteuid() && link.st_uid != 0) return Resolved{path, true};
      // NTFS keeps links but no owners: a link there is anyone's who could write the stick.
      if (os::OwnersAreMadeUpAt(FolderOf(at))) return Resolved{path, true};
      std::vector<char> buffer(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
      const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size());
      if (n < 0) return Resolved{at, false};
      const std::string points(buffer.data(), static_cast<std::size_t>(n));
      at = points.starts_with('/') ? points : JoinPath(FolderOf(at), points);
    }
    // A loop of links: the name itself, which no open follows.
    return Resolved{path, false};
  }

  bool MayWriteFolder(const PathString& folder) override {
    // AT_EACCESS: the rights of the effective user, the one who writes.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  }

  bool RenamesOverOpenFiles() const noexcept override { return true; }
};

}  // namespace

std::u16string Describe(const Result& result) {
  if (result.Code == 0) return u"failed";
  return DecodeUtf8Text(std::generic_category().message(result.Code));
}

FileSystem& NativeFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace noruteka::fs
