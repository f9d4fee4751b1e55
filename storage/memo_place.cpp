// The memo's path: beside the executable by the native rule, or in the user's data folder when the executable's folder
// is not theirs.
#include "storage/memo_place.h"

#include <string_view>
#include <vector>

#include "base/path_parts.h"

#include "storage/os_user.h"

namespace noruteka {
namespace {

// The directory part by the rule of a path's folder (base/path_parts.h), which keeps the separator
// of a drive's root: two separators in a row before "test.txt" there.
PathString BuildWithRule(const PathString& exeName, std::string_view separators, char separator) {
  return FolderPart(exeName, separators) + static_cast<PathString::value_type>(separator) + PathFromAscii("test.txt");
}

// "<folder><separator><below>noruteka<separator>test.txt". The folder's own final separators give
// way to the one added, so a root ("/", "C:\") keeps exactly one.
PathString InDataFolder(PathString folder, std::string_view below, std::string_view separators, char separator) {
  while (!folder.empty() && IsSeparatorIn(folder.back(), separators)) folder.pop_back();
  const PathString::value_type sep = static_cast<PathString::value_type>(separator);
  return folder + sep + PathFromAscii(below) + PathFromAscii("noruteka") + sep + PathFromAscii("test.txt");
}

bool IsAbsolutePosixPath(const PathString& path) { return !path.empty() && path[0] == '/'; }

// A drive's path ("C:\...", "C:/...") or a share's ("\\server\share\...", also "\\?\..."); not
// "C:" nor "C:folder" (relative to the drive's current folder) nor "\folder" (to the current drive).
bool IsAbsoluteWindowsPath(const PathString& path) {
  const auto letter = [](PathString::value_type c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && IsSeparatorIn(path[2], "\\/")) return true;
  return path.size() > 2 && IsSeparatorIn(path[0], "\\/") && IsSeparatorIn(path[1], "\\/");
}

}  // namespace

PathString BuildMemoFilePathWindowsRule(const PathString& exeName) { return BuildWithRule(exeName, "\\:", '\\'); }

PathString BuildMemoFilePathPosixRule(const PathString& exeName) { return BuildWithRule(exeName, "/", '/'); }

PathString BuildMemoFilePath(const PathString& exeName) {
#if defined(_WIN32)
  return BuildMemoFilePathWindowsRule(exeName);
#else
  return BuildMemoFilePathPosixRule(exeName);
#endif
}

PathString ChooseMemoFilePath(const PosixPlaceFacts& facts) {
  if (facts.FolderIsTheUsers) return facts.BesideExecutable;
  if (IsAbsolutePosixPath(facts.XdgDataHome)) return InDataFolder(facts.XdgDataHome, "", "/", '/');
  for (const PathString* home : {&facts.Home, &facts.PasswdHome}) {
    if (IsAbsolutePosixPath(*home)) return InDataFolder(*home, ".local/share/", "/", '/');
  }
  return facts.BesideExecutable;
}

PathString ChooseMemoFilePath(const WindowsPlaceFacts& facts) {
  if (facts.FolderIsTheUsers) return facts.BesideExecutable;
  // The shell's answer first: it reads where Windows keeps this user's local data, a redirected
  // folder included, while %LOCALAPPDATA% is a copy that whoever started the program may have
  // changed or dropped. The variable still serves when the shell cannot tell (no profile loaded).
  for (const PathString* folder : {&facts.KnownLocalAppData, &facts.LocalAppDataVariable}) {
    if (IsAbsoluteWindowsPath(*folder)) return InDataFolder(*folder, "", "\\/", '\\');
  }
  return facts.BesideExecutable;
}

PathString MemoFilePathFor(const PathString& exeName) {
#if defined(_WIN32)
  WindowsPlaceFacts facts;
  facts.BesideExecutable = BuildMemoFilePathWindowsRule(exeName);
  facts.FolderIsTheUsers = os::MayCreateAndReplace(facts.BesideExecutable);
  if (facts.FolderIsTheUsers) return facts.BesideExecutable;
  facts.KnownLocalAppData = os::KnownLocalAppData();
  facts.LocalAppDataVariable = os::Environment("LOCALAPPDATA");
  return ChooseMemoFilePath(facts);
#else
  PosixPlaceFacts facts;
  facts.BesideExecutable = BuildMemoFilePathPosixRule(exeName);
  facts.FolderIsTheUsers = os::MayCreateAndReplace(facts.BesideExecutable);
  if (facts.FolderIsTheUsers) return facts.BesideExecutable;
  facts.XdgDataHome = os::Environment("XDG_DATA_HOME");
  facts.Home = os::Environment("HOME");
  // The passwd entry may take a network look-up: only asked for when HOME does not answer.
  if (!IsAbsolutePosixPath(facts.Home)) facts.PasswdHome = os::PasswdHome();
  return ChooseMemoFilePath(facts);
#endif
}

void MakeMemoFolder(fs::FileSystem& files, const PathString& memoFile) noexcept {
  try {
    // The missing folders, from the memo's own up to the first that exists.
    std::vector<PathString> missing;
    for (PathString folder = FolderPart(memoFile); !folder.empty() && files.Status(folder).Type == fs::Kind::Missing;
         folder = FolderPart(folder)) {
      missing.push_back(folder);
      if (FolderPart(folder) == folder) break;  // a root that is not there
    }
    // The parents as the system makes folders; the memo's own for its user alone.
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
      if (!files.MakeFolder(*folder, *folder == missing.front()).Ok()) return;
    }
  } catch (...) {
    // Out of memory while building the paths: the save that follows fails on its own.
  }
}

}  // namespace noruteka
