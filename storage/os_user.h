// The few POSIX facts about the running user that the memo's place needs (Linux only).
#pragma once

#include "base/path_string.h"

namespace noruteka::os {

// Whether this process (its effective user) may create file in its folder and later replace it
// there by a rename: the folder is writable and searchable, and in a sticky folder (/tmp) an
// existing file is its own.
bool MayCreateAndReplace(const PathString& file);

// The home folder of the effective user's passwd entry; empty when there is none.
PathString PasswdHome();

// Makes one folder with mode 0700 (less the umask). False when it could not be made.
bool MakePrivateFolder(const PathString& folder) noexcept;

}  // namespace noruteka::os
