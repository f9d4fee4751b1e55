// The few facts about the running user that the memo's place needs: os_posix_user.cpp on Linux, os_win32_user.cpp on
// Windows. Internal to storage: only storage's own .cpp files include this header.
#pragma once

#include "base/path_string.h"

namespace noruteka::os {

// Whether file's folder is this user's to keep the memo in: this process (its effective user) may
// create a file there and later replace file by a rename, and no other user may. Linux: the
// folder is writable and searchable; in a sticky folder (/tmp) an existing file is its own; and a
// folder that other users may write (group or others, sticky or not) is the user's only when the
// user owns it, since in anyone else's such folder names can be planted, replaced or removed
// under the memo. Windows: a probe file can be created there and deleted, and an existing file is
// not closed to this user by its rights.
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

}  // namespace noruteka::os
