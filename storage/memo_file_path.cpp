// The data file's path beside the executable: the directory part of the executable's path plus "test.txt".
#include "storage/memo_file.h"

#include <string_view>

#include "storage/os_file.h"

namespace noruteka {
namespace {

// The directory part ends at the last separator. That separator is dropped, except when it
// follows another separator or (Windows) a drive's colon, or stands first: then it stays, which
// gives two separators in a row before "test.txt" for a drive's root.
PathString BuildWithRule(const PathString& exeName, std::string_view separators, char separator) {
  auto isSeparator = [separators](PathString::value_type c) {
    for (const char s : separators) {
      if (c == static_cast<PathString::value_type>(s)) return true;
    }
    return false;
  };
  std::size_t last = PathString::npos;
  for (std::size_t i = exeName.size(); i-- > 0;) {
    if (isSeparator(exeName[i])) {
      last = i;
      break;
    }
  }
  PathString directory;
  if (last != PathString::npos) {
    const bool dropSeparator = last > 0 && exeName[last] == static_cast<PathString::value_type>(separator) &&
                               !isSeparator(exeName[last - 1]);
    directory = exeName.substr(0, dropSeparator ? last : last + 1);
  }
  return directory + static_cast<PathString::value_type>(separator) + PathFromAscii("test.txt");
}

}  // namespace

PathString BuildMemoFilePathWindowsRule(const PathString& exeName) {
  return BuildWithRule(exeName, "\\:", '\\');
}

PathString BuildMemoFilePathPosixRule(const PathString& exeName) {
  return BuildWithRule(exeName, "/", '/');
}

PathString BuildMemoFilePath(const PathString& exeName) {
#if defined(_WIN32)
  return BuildMemoFilePathWindowsRule(exeName);
#else
  return BuildMemoFilePathPosixRule(exeName);
#endif
}

PathString ExecutablePath() { return os::ExecutablePath(); }

}  // namespace noruteka
