// The recovery file's Windows side on a real file system: the lock, the hidden attribute, appends, replacements,
// removal.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "case_dir.h"
#include "cases.h"
#include "storage/recovery_file.h"

namespace noruteka::wine_test {
namespace {

// A fresh folder holding nothing.
CaseDir EmptyFolder(const Options& options, const std::wstring& name) {
  // Deleting whatever sits at dir.Exe() leaves the folder empty. The checks for leftover files
  // later rely on that.
  CaseDir dir(options.base, name, options.exe);
  DeleteFileW(dir.Exe().c_str());
  return dir;
}

// The names in the folder but "." and "..".
std::vector<std::wstring> Entries(const CaseDir& dir, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  for (const std::wstring& found : dir.Files(pattern)) {
    if (found != L"." && found != L"..") names.push_back(found);
  }
  return names;
}

bool Hidden(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

// The file's bytes as another program reads them, while the run holds it (sharing everything,
// as a backup program or a virus scanner opens files).
std::string ReadAsOther(const std::wstring& path) {
  // Asking for every share mode keeps this open from clashing with the sharing the recovery file's
  // own handle allows. A failure comes back as text holding the error code, so a content
  // comparison fails and shows why.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return "(another program cannot open it: error " + std::to_string(GetLastError()) + ")";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// "?" covers any value outside the three enumerators.
std::string OpeningName(RecoveryFileOpening opening) {
  switch (opening) {
    case RecoveryFileOpening::Opened: return "opened";
    case RecoveryFileOpening::HeldByAnother: return "held by another";
    case RecoveryFileOpening::Failed: return "failed";
  }
  return "?";
}

// A second opening of path: must find it held.
void CheckHeld(Report& report, const std::wstring& path, const std::string& name) {
  // opening starts as Opened, so the check passes only if OpenRecoveryFile itself sets
  // HeldByAnother.
  RecoveryFileOpening opening = RecoveryFileOpening::Opened;
  const std::unique_ptr<RecoveryFile> second = OpenRecoveryFile(path, opening);
  report.Check(second == nullptr && opening == RecoveryFileOpening::HeldByAnother, name, OpeningName(opening));
}

void LifeOfOneFile(Report& report, const Options& options) {
  const std::string name = "recovery file: ";
  const CaseDir folder = EmptyFolder(options, L"recovery-file");
  const std::wstring path = folder.Path() + L"\\.test.txt.recovery";
  // opening starts as Failed, so Opened must come from the call.
  RecoveryFileOpening opening = RecoveryFileOpening::Failed;
  std::unique_ptr<RecoveryFile> file = OpenRecoveryFile(path, opening);
  report.Check(file != nullptr && opening == RecoveryFileOpening::Opened, name + "a missing file is made",
               OpeningName(opening));
  if (file == nullptr) return;
  report.Check(Hidden(path), name + "the new file is hidden");
  report.Check(file->ReadAll().empty(), name + "a new file reads empty");
  CheckHeld(report, path, name + "a second opening finds it held");

  // Each step runs only if the one before returned 0, so written holds the first nonzero code. The
  // check needs both 0 and the joined content "abcdef".
  int written = file->Write("abc");
  if (written == 0) written = file->Write("def");
  if (written == 0) written = file->Flush();
  report.Check(written == 0 && file->ReadAll() == "abcdef", name + "two writes append", std::to_string(written));
  const std::string read = ReadAsOther(path);
  report.Check(read == "abcdef", name + "another program may read it meanwhile", read);

  // A replacement sets the whole content, here "XYZ", and must leave no *.tmp file. The hidden
  // attribute and the lock must both survive it.
  const int replaced = file->Replace("XYZ");
  report.Check(replaced == 0 && file->ReadAll() == "XYZ", name + "a replacement is the whole content",
               std::to_string(replaced));
  report.Check(Hidden(path), name + "the replaced file is hidden");
  report.Check(Entries(folder, L"*.tmp").empty(), name + "no temporary file is left by a replacement");
  CheckHeld(report, path, name + "the replaced file is still held");
  // The handle kept after the replacement still appends: "XYZ" + "1" gives "XYZ1".
  int appended = file->Write("1");
  if (appended == 0) appended = file->Flush();
  const std::string afterAppend = ReadAsOther(path);
  report.Check(appended == 0 && afterAppend == "XYZ1", name + "a write after a replacement appends to it", afterAppend);

  // Another program reading the file while it is replaced: Windows may refuse the rename, and
  // then the old content stays whole and held.
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // If the reader's open failed, the replacement runs without one. Either outcome passes: 0 must
  // give "new", and a nonzero code must leave "XYZ1" whole.
  const int underReader = file->Replace("new");
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  const std::string content = ReadAsOther(path);
  report.Check(underReader == 0 ? content == "new" : content == "XYZ1",
               name + "a replacement while another program reads gives the old content or the new, whole",
               "error " + std::to_string(underReader) + ", " + content);
  CheckHeld(report, path, name + "the file is held after a replacement beside a reader");

  // Remove right after a replacement, whose handle took the file's name by a rename.
  const int last = file->Replace("last");
  // With the reader closed, this replacement must succeed, and then Remove follows right after it.
  report.Check(last == 0 && ReadAsOther(path) == "last", name + "a replacement once the reader is gone",
               std::to_string(last));
  // The folder began empty, so any entry left after Remove comes from the recovery file's
  // handling.
  file->Remove();
  report.Check(GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES, name + "Remove deletes the file");
  report.Check(Entries(folder, L"*").empty(), name + "nothing is left in the folder");
  // The old object is released before reopening. A file made afresh after Remove must read empty.
  file.reset();
  file = OpenRecoveryFile(path, opening);
  report.Check(file != nullptr && file->ReadAll().empty(), name + "after Remove a new run starts afresh",
               OpeningName(opening));
}

// The file is written without the hidden attribute. Opening must keep its bytes rather than
// truncate them, and must set the attribute.
void AnExistingFile(Report& report, const Options& options) {
  // A file left by a killed run, or copied by hand without the attribute.
  const std::string name = "recovery file: an existing visible file ";
  const std::wstring path = EmptyFolder(options, L"recovery-file-existing").Path() + L"\\.test.txt.recovery";
  WriteFileBytes(path, "old log");
  RecoveryFileOpening opening = RecoveryFileOpening::Failed;
  const std::unique_ptr<RecoveryFile> file = OpenRecoveryFile(path, opening);
  report.Check(file != nullptr && file->ReadAll() == "old log", name + "opens with its content", OpeningName(opening));
  report.Check(Hidden(path), name + "becomes hidden");
}

void Refusals(Report& report, const Options& options) {
  const std::string name = "recovery file: ";
  const std::wstring folder = EmptyFolder(options, L"recovery-file-refusals").Path();
  RecoveryFileOpening opening = RecoveryFileOpening::Opened;
  // A missing parent folder must give Failed, not HeldByAnother; opening starts as Opened so the
  // call must change it.
  std::unique_ptr<RecoveryFile> file = OpenRecoveryFile(folder + L"\\missing\\.test.txt.recovery", opening);
  report.Check(file == nullptr && opening == RecoveryFileOpening::Failed, name + "a missing folder fails",
               OpeningName(opening));

  // A folder where the temporary file would go: the replacement fails, the log stays as it was.
  const std::wstring path = folder + L"\\.test.txt.recovery";
  file = OpenRecoveryFile(path, opening);
  if (file == nullptr) {
    report.Check(false, name + "opens for the refused replacement", OpeningName(opening));
    return;
  }
  // A directory named path + ".tmp" blocks the temporary file. The replacement must then return
  // nonzero and leave "kept" as it was.
  file->Write("kept");
  CreateDirectoryW((path + L".tmp").c_str(), nullptr);
  const int refused = file->Replace("lost");
  report.Check(refused != 0 && file->ReadAll() == "kept", name + "a replacement that cannot be made leaves the log",
               "error " + std::to_string(refused));
  // After the refused replacement the handle still appends, giving "kept!" as another reader sees
  // it.
  const int appended = file->Write("!");
  const std::string afterAppend = ReadAsOther(path);
  report.Check(appended == 0 && afterAppend == "kept!", name + "and the log is still written", afterAppend);
}

}  // namespace

// Each group works in a folder of its own name, so their order does not change what they check.
void RecoveryFileCases(Report& report, const Options& options) {
  LifeOfOneFile(report, options);
  AnExistingFile(report, options);
  Refusals(report, options);
}

}  // namespace noruteka::wine_test
