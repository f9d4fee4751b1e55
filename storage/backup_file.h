// Backups kept beside a file: "<name>.YYYYMMDD-HHMMSS.bak", made whole under a temporary name before they take theirs.
// Internal to storage.
#pragma once

#include <functional>

#include "base/path_string.h"
#include "storage/file_system.h"

namespace noruteka {

// Keeps bytes beside the file `of` as "<of>.YYYYMMDD-HHMMSS.bak" (the local time), or with "-2",
// "-3", ... before ".bak" when that name is taken: an earlier backup is never overwritten. write
// appends the bytes to the new file. The file is readable by its owner alone, or gets the
// permission bits of `like` (the data file's own, for a backup of its bytes). The bytes are on
// the disk before the backup takes its name, and the name before this returns, so a crash never
// leaves a backup cut short under its name. Throws EFCreateError when the backup cannot be made,
// EWriteError (or what write throws) when its bytes cannot be written; nothing is left behind.
void KeepBackup(fs::FileSystem& files, const PathString& of, const fs::FileStatus* like,
                const std::function<fs::Result(fs::File& backup)>& write);

}  // namespace noruteka
