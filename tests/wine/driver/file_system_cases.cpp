// Storage's file system on Windows, on a real disk under Wine: the promises every system keeps, and Windows' own.
#include <memory>
#include <span>
#include <string>

#include <windows.h>

#include "case_dir.h"
#include "cases.h"
#include "storage/file_system.h"
#include "testkit/storage/file_system_promises.h"

namespace noruteka::wine_test {
namespace {

// A fresh folder holding nothing.
CaseDir EmptyFolder(const Options& options, const std::wstring& name) {
  CaseDir dir(options.base, name, options.exe);
  DeleteFileW(dir.Exe().c_str());
  return dir;
}

bool Hidden(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

void Promises(Report& report, const Options& options) {
  const CaseDir folder = EmptyFolder(options, L"file-system-promises");
  test::CheckFileSystemPromises(
      {fs::NativeFileSystem(), folder.Path(),
       [](const PathString& path, const PathString& target) {
         // A link counts only where the system shows it as one (a reparse point): Wine makes a
         // link of the Unix kind that Windows calls never see, and a system without the right
         // to make links refuses.
         if (!CreateSymbolicLinkW(path.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
           return false;
         }
         const DWORD attributes = GetFileAttributesW(path.c_str());
         if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
         DeleteFileW(path.c_str());
         return false;
       }},
      [&](bool held, const std::string& name, const std::string& detail) {
        report.Check(held, "file system: " + name, detail);
      });
}

// What Windows adds: a name that begins with "." is hidden, as the recovery log's are; and a lock
// file whose name was removed while held stays closed to every other opening until it is gone.
void WindowsOwn(Report& report, const Options& options) {
  const std::string name = "file system (Windows): ";
  const CaseDir folder = EmptyFolder(options, L"file-system-windows");
  fs::FileSystem& files = fs::NativeFileSystem();
  fs::Result result;
  const std::wstring log = folder.Path() + L"\\.test.txt.recovery";
  std::unique_ptr<fs::File> made = files.Create(log, fs::Hold::Shared, result);
  report.Check(made != nullptr && Hidden(log), name + "a name that begins with \".\" is made hidden");
  PathString temporary;
  std::unique_ptr<fs::File> temp = files.CreateTemporary(log, fs::Hold::Shared, temporary, result);
  report.Check(temp != nullptr && Hidden(temporary), name + "so is its temporary file");
  // Windows renames over no open file: the log's writer lets go of the old log first.
  made.reset();
  const bool renamed = temp && files.Rename(temporary, log).Ok();
  report.Check(renamed && Hidden(log), name + "a temporary file renamed over a log keeps the attribute, open or not");
  const bool appended = temp && temp->Append("after").Ok();
  std::string read;
  if (std::unique_ptr<fs::File> reader = files.Open(log, fs::Access::Read, fs::Hold::Shared, result)) {
    read.resize(16);
    std::size_t got = 0;
    reader->Read(0, std::span<char>(read), got);
    read.resize(got);
  }
  report.Check(appended && read == "after", name + "a file open while it was renamed is written under its new name",
               read);
  const std::wstring data = folder.Path() + L"\\test.txt";
  std::unique_ptr<fs::File> visible = files.Create(data, fs::Hold::Shared, result);
  report.Check(visible != nullptr && !Hidden(data), name + "other names stay visible");
  visible.reset();

  const std::wstring lock = folder.Path() + L"\\.test.txt.recovery.lock";
  std::unique_ptr<fs::File> held = files.OpenOrCreate(lock, fs::Hold::Alone, result);
  report.Check(held != nullptr, name + "a lock file is made and held");
  if (!held) return;
  report.Check(files.RemoveHeld(lock, *held).Ok(), name + "its name is removed while it is held");
  report.Check(!files.OpenOrCreate(lock, fs::Hold::Alone, result), name + "no other opening takes it meanwhile",
               std::to_string(result.Code));
  held.reset();
  report.Check(GetFileAttributesW(lock.c_str()) == INVALID_FILE_ATTRIBUTES, name + "the name goes with the handle");
}

}  // namespace

void FileSystemCases(Report& report, const Options& options) {
  Promises(report, options);
  WindowsOwn(report, options);
}

}  // namespace noruteka::wine_test
