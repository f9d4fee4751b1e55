// For tests only: what every fs::FileSystem promises, checked on one of them, the same table for Linux, Windows and
// the simulated disk.
#pragma once

#include <functional>
#include <string>

#include "base/path_string.h"
#include "storage/file_system.h"

namespace noruteka::test {

struct FileSystemUnderTest {
  fs::FileSystem& Files;
  // An empty folder the checks may fill.
  PathString Folder;
  // Makes a symbolic link of the user's at path to target; false where this system cannot, and
  // the checks of links are then left out (and said so).
  std::function<bool(const PathString& path, const PathString& target)> MakeLink;
};

// Reports each check: whether it held, its name, and what was seen.
using PromiseCheck = std::function<void(bool held, const std::string& name, const std::string& detail)>;

// Creates, holds, appends, reads, renames, removes, links and lists in the folder, and checks that
// each call does what the seam says (file_system.h), on any system.
void CheckFileSystemPromises(const FileSystemUnderTest& system, const PromiseCheck& check);

}  // namespace noruteka::test
