// The memo's path: the rule that puts test.txt beside the executable, and this user's place when that folder is not
// theirs.
#pragma once

#include "base/path_string.h"
#include "storage/file_system.h"

namespace noruteka {

// ---- The rule beside the executable ----------------------------------------------------------

// The data file's path for an executable, by the native rule (Windows: "\" and ":"; Linux: "/").
PathString BuildMemoFilePath(const PathString& exeName);
// The two rules themselves. Windows: the directory part ends at the last "\" or ":", keeping the
// separator after a drive's colon or another separator ("C:\prog.exe" gives "C:\\test.txt");
// then "\test.txt" is appended. POSIX: the same with "/" alone ("/prog" gives "//test.txt").
PathString BuildMemoFilePathWindowsRule(const PathString& exeName);
PathString BuildMemoFilePathPosixRule(const PathString& exeName);

// ---- The place for this user -----------------------------------------------------------------

// What the choice looks at on Linux. MemoFilePathFor gathers it from the system.
struct PosixPlaceFacts {
  // The native rule's path, BuildMemoFilePath(exeName).
  PathString BesideExecutable;
  // The user may create and replace files in that path's folder.
  bool FolderIsTheUsers = true;
  // $XDG_DATA_HOME and $HOME, empty when unset; the home folder of the user's passwd entry.
  PathString XdgDataHome;
  PathString Home;
  PathString PasswdHome;
};

// What the choice looks at on Windows. MemoFilePathFor gathers it from the system.
struct WindowsPlaceFacts {
  // The Windows rule's path, BuildMemoFilePathWindowsRule(exeName).
  PathString BesideExecutable;
  // The user may create and replace files in that path's folder.
  bool FolderIsTheUsers = true;
  // The user's local application data folder as the shell reports it, and %LOCALAPPDATA%; each
  // empty when the system does not tell.
  PathString KnownLocalAppData;
  PathString LocalAppDataVariable;
};

// The path beside the executable when its folder is the user's (the portable layout). Otherwise
// "<data home>/noruteka/test.txt": the data home is $XDG_DATA_HOME when it is absolute, else
// "<home>/.local/share", the home being $HOME when it is absolute, else the passwd entry's. With
// no home at all the memo stays beside the executable, where its save fails as it always did.
PathString ChooseMemoFilePath(const PosixPlaceFacts& facts);
// The same choice on Windows: beside the executable when its folder is the user's, otherwise
// "<local application data>\noruteka\test.txt", the folder being the shell's when it is an
// absolute path ("C:\..." or "\\server\share\..."), else %LOCALAPPDATA%'s when that is one. With
// neither the memo stays beside the executable.
PathString ChooseMemoFilePath(const WindowsPlaceFacts& facts);

// The memo's path for this executable and this user, chosen once at start.
PathString MemoFilePathFor(const PathString& exeName);

// Makes the memo's folder when it is missing, before a save or the recovery log's first record:
// the parents as the system makes folders, the folder itself for its user alone (the notes are
// private; mode 0700 on Linux, on Windows the rights it inherits from the user's own data folder),
// each made known to the disk by a flush of its parent. A folder that cannot be made leaves the save to fail as it does
// for any missing folder.
void MakeMemoFolder(fs::FileSystem& files, const PathString& memoFile) noexcept;

}  // namespace noruteka
