// The running user's facts on Linux: rights on a folder, the environment, the passwd home.
#include "storage/os_user.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/path_parts.h"

namespace noruteka::os {

bool MayCreateAndReplace(const PathString& file) {
  const std::string folder = FolderOf(file);
  // AT_EACCESS: the rights of the effective user, the one who will save. A read-only file system
  // answers EROFS here, even to root.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat folderStat {};
  struct stat fileStat {};
  if (::stat(folder.c_str(), &folderStat) != 0) return false;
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
