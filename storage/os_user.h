// The few facts about the running user that the memo's place needs: os_posix_user.cpp on Linux, os_win32_user.cpp on
// Windows. Internal to storage: only storage's own .cpp files include this header.
#pragma once

#include "base/path_string.h"

namespace noruteka::os {

// Whether this process (its effective user) may create a file in file's folder and later replace
// file there by a rename. Linux: the folder is writable and searchable, and in a sticky folder
// (/tmp) an existing file is its own. Windows: a probe file can be created there and deleted, and
// an existing file is not closed to this user by its rights.
bool MayCreateAndReplace(const PathString& file);

// The environment variable's value; empty when it is unset.
PathString Environment(const char* name);

#if defined(_WIN32)
// The user's local application data folder as the shell reports it; empty when it cannot.
PathString KnownLocalAppData();
#else
// The home folder of the effective user's passwd entry; empty when there is none.
PathString PasswdHome();
#endif

// Makes one folder for the user alone: mode 0700 (less the umask) on Linux, the rights inherited
// from its parent on Windows. False when it could not be made.
bool MakePrivateFolder(const PathString& folder) noexcept;

}  // namespace noruteka::os
