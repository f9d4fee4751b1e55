// The running user's facts on Linux: rights on a folder, the environment, the passwd home.
#include "storage/os_user.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "base/path_parts.h"

namespace noruteka::os {
namespace {

// statfs's f_type of the file systems that keep no owners (linux/magic.h, and ntfs3's own).
constexpr std::int64_t kFatMagic = 0x4d44;        // vfat and msdos
constexpr std::int64_t kExfatMagic = 0x2011BAB0;  // exfat
constexpr std::int64_t kNtfsMagic = 0x5346544e;   // ntfs (and ntfs3 in its old mode)
constexpr std::int64_t kNtfs3Magic = 0x7366746e;  // ntfs3
constexpr std::int64_t kFuseMagic = 0x65735546;   // every FUSE mount

// The next space-separated field of a mountinfo line; empty at its end.
std::string_view NextField(std::string_view& line) {
  while (line.starts_with(' ')) line.remove_prefix(1);
  const std::size_t end = std::min(line.find(' '), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

}  // namespace

bool FuseTypeHasMadeUpOwners(std::string_view mountType) {
  // A block device's FUSE driver is one of a disk format's own, on Linux those of Windows' formats.
  if (mountType == "fuseblk" || mountType.starts_with("fuseblk.")) return true;
  if (!mountType.starts_with("fuse.")) return false;
  const std::string_view driver = mountType.substr(5);
  for (const std::string_view made : {"fusefat", "exfat", "exfat-fuse", "ntfs", "ntfs-3g", "lowntfs-3g"}) {
    if (driver == made) return true;
  }
  return false;
}

std::string MountTypeOf(std::string_view mountinfo, unsigned major, unsigned minor) {
  const std::string device = std::to_string(major) + ":" + std::to_string(minor);
  while (!mountinfo.empty()) {
    const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
    std::string_view line = mountinfo.substr(0, end);
    mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the device is the third
    // field, the type the first after the "-" that ends the optional fields.
    NextField(line);
    NextField(line);
    if (NextField(line) != device) continue;
    for (std::string_view field = NextField(line); !field.empty(); field = NextField(line)) {
      if (field == "-") return std::string(NextField(line));
    }
  }
  return {};
}

bool OwnersAreMadeUp(std::int64_t type, std::uint64_t device) {
  if (type == kFatMagic || type == kExfatMagic || type == kNtfsMagic || type == kNtfs3Magic) return true;
  if (type != kFuseMagic) return false;
  std::ifstream file("/proc/self/mountinfo");
  const std::string mountinfo((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto id = static_cast<dev_t>(device);
  return FuseTypeHasMadeUpOwners(MountTypeOf(mountinfo, ::major(id), ::minor(id)));
}

bool OwnersAreMadeUpAt(const PathString& path) {
  struct statfs fileSystem {};
  struct stat status {};
  if (::statfs(path.c_str(), &fileSystem) != 0 || ::lstat(path.c_str(), &status) != 0) return false;
  return OwnersAreMadeUp(static_cast<std::int64_t>(fileSystem.f_type), static_cast<std::uint64_t>(status.st_dev));
}

bool MayCreateAndReplace(const PathString& file) {
  const std::string folder = FolderOf(file);
  // AT_EACCESS: the rights of the effective user, the one who will save. A read-only file system
  // answers EROFS here, even to root.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat folderStat {};
  struct stat fileStat {};
  if (::stat(folder.c_str(), &folderStat) != 0) return false;
  // A stick's owner and modes are the mount's options: writable is the user's.
  if (OwnersAreMadeUpAt(folder)) return true;
  const uid_t user = ::geteuid();
  // Another user's folder that others may write too: shared, not the user's.
  if ((folderStat.st_mode & (S_IWGRP | S_IWOTH)) != 0 && folderStat.st_uid != user) return false;
  if ((folderStat.st_mode & S_ISVTX) == 0 || user == 0 || folderStat.st_uid == user) return true;
  // In a sticky folder only the owner of a file may rename another file over it.
  return ::lstat(file.c_str(), &fileStat) != 0 || fileStat.st_uid == user;
}

PathString Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? PathString(value) : PathString();
}

PathString PasswdHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace noruteka::os
