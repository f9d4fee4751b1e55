// Where this user's memo lives: beside the executable when its folder is the user's, else in the user's data folder.
#pragma once

#include "base/path_string.h"

namespace noruteka {

// What the choice of the memo's place looks at. MemoFilePathFor gathers it from the system.
struct MemoPlaceFacts {
  // The native rule's path, BuildMemoFilePath(exeName).
  PathString BesideExecutable;
  // The user may create and replace files in that path's folder.
  bool FolderIsTheUsers = true;
  // $XDG_DATA_HOME and $HOME, empty when unset; the home folder of the user's passwd entry.
  PathString XdgDataHome;
  PathString Home;
  PathString PasswdHome;
};

// The path beside the executable when its folder is the user's (the portable layout). Otherwise
// "<data home>/noruteka/test.txt": the data home is $XDG_DATA_HOME when it is absolute, else
// "<home>/.local/share", the home being $HOME when it is absolute, else the passwd entry's. With
// no home at all the memo stays beside the executable, where its save fails as it always did.
PathString ChooseMemoFilePath(const MemoPlaceFacts& facts);

// The memo's path for this executable and this user, chosen once at start. Windows keeps the
// native rule alone: a Windows user runs the program from a folder of their own.
PathString MemoFilePathFor(const PathString& exeName);

// Makes the memo's folder when it is missing, before a save: the parents with the normal mode, the
// folder itself readable by its owner alone (the notes are private). A folder that cannot be made
// leaves the save to fail as it does for any missing folder. Does nothing on Windows.
void MakeMemoFolder(const PathString& memoFile) noexcept;

}  // namespace noruteka
