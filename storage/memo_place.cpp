// The memo's place for this user: the portable layout, or the user's data folder when the executable's folder is not theirs.
#include "storage/memo_place.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "storage/memo_file.h"
#if !defined(_WIN32)
#include "storage/os_user.h"
#endif

namespace noruteka {
namespace {

bool IsAbsolute(const PathString& path) { return !path.empty() && std::filesystem::path(path).is_absolute(); }

#if !defined(_WIN32)
PathString Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? PathString(value) : PathString();
}
#endif

}  // namespace

PathString ChooseMemoFilePath(const MemoPlaceFacts& facts) {
  if (facts.FolderIsTheUsers) return facts.BesideExecutable;
  std::filesystem::path dataHome;
  if (IsAbsolute(facts.XdgDataHome)) {
    dataHome = facts.XdgDataHome;
  } else if (IsAbsolute(facts.Home)) {
    dataHome = std::filesystem::path(facts.Home) / ".local" / "share";
  } else if (IsAbsolute(facts.PasswdHome)) {
    dataHome = std::filesystem::path(facts.PasswdHome) / ".local" / "share";
  } else {
    return facts.BesideExecutable;
  }
  return (dataHome / "noruteka" / "test.txt").native();
}

PathString MemoFilePathFor(const PathString& exeName) {
#if defined(_WIN32)
  return BuildMemoFilePath(exeName);
#else
  MemoPlaceFacts facts;
  facts.BesideExecutable = BuildMemoFilePath(exeName);
  facts.FolderIsTheUsers = os::MayCreateAndReplace(facts.BesideExecutable);
  if (facts.FolderIsTheUsers) return facts.BesideExecutable;
  facts.XdgDataHome = Environment("XDG_DATA_HOME");
  facts.Home = Environment("HOME");
  if (!IsAbsolute(facts.Home)) facts.PasswdHome = os::PasswdHome();
  return ChooseMemoFilePath(facts);
#endif
}

void MakeMemoFolder(const PathString& memoFile) noexcept {
#if defined(_WIN32)
  (void)memoFile;
#else
  try {
    const std::filesystem::path folder = std::filesystem::path(memoFile).parent_path();
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error)) return;
    std::filesystem::create_directories(folder.parent_path(), error);
    os::MakePrivateFolder(folder.native());
  } catch (...) {
    // Out of memory while building the paths: the save that follows fails on its own.
  }
#endif
}

}  // namespace noruteka
