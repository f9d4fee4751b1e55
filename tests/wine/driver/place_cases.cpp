// Where the memo lives: beside the program in a folder the user may write, in %LOCALAPPDATA%\noruteka when it is
// read-only.
#include <optional>
#include <set>
#include <string>

#include <windows.h>

#include <shlobj.h>

#include "app_process.h"
#include "case_dir.h"
#include "case_steps.h"
#include "cases.h"

namespace noruteka::wine_test {
namespace {

// The user's local application data folder as the shell tells it; empty when it does not.
std::wstring LocalAppData() {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::wstring folder = SUCCEEDED(result) && path != nullptr ? path : L"";
  CoTaskMemFree(path);
  return folder;
}

// Removes the memo's folder in the local application data folder, and the files in it.
void RemoveDataFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// Every name in a folder, hidden ones included.
std::set<std::wstring> Names(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string Listed(const std::set<std::wstring>& names) {
  std::string text;
  for (const std::wstring& name : names) text += (text.empty() ? "" : ", ") + Narrow(name);
  return text.empty() ? "(nothing)" : text;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// One run of the program: the memo must show `shown` (what it is, for the report: `shownIs`);
// then `typed` goes in at its end and the window is closed. False when the program did not start.
bool RunOnce(Report& report, const std::string& name, const std::wstring& exe, const std::wstring& shown,
             const std::string& shownIs, const std::wstring& typed) {
  AppProcess app;
  std::string why;
  if (!app.Start(exe, -1, why)) {
    report.Check(false, name + ": starts", why);
    return false;
  }
  const std::wstring text = WindowText(app.Windows().memo);
  report.Check(text == shown, name + ": the memo shows " + shownIs, Narrow(text));
  report.Check(TypeIntoMemo(app, typed), name + ": typed into the memo");
  RequestClose(app, CloseBy::WmClose);
  const DWORD code = app.WaitExit(15000);
  report.Check(code == 0, name + ": exit code 0",
               code == STILL_ACTIVE ? "still running (killed)" : "exit code " + std::to_string(code));
  return true;
}

}  // namespace

void PlaceCases(Report& report, const Options& options) {
  const std::wstring local = LocalAppData();
  report.Check(!local.empty(), "place: the shell tells the local application data folder");
  if (local.empty()) return;
  const std::wstring dataFolder = local + L"\\noruteka";
  const std::wstring dataFile = dataFolder + L"\\test.txt";
  // The groups before this one run in folders the user may write (a test.txt held open or marked
  // read-only among them): none of their saves may have gone elsewhere.
  report.Check(!Exists(dataFolder), "place: no case before saved to the local application data folder");
  RemoveDataFolder(dataFolder);

  // A folder the user may write: test.txt beside the program as always, and nothing else there
  // (the probe that found the folder writable is gone) nor in the local application data folder.
  {
    const std::string name = "place: a folder the user may write";
    CaseDir dir(options.base, L"place", options.exe);
    dir.WriteDataFile("mine\r\n");
    if (RunOnce(report, name, dir.Exe(), L"mine\r\n", "test.txt beside the program", L"x")) {
      const std::optional<std::string> bytes = dir.ReadDataFile();
      report.Check(bytes == "mine\r\nx", name + ": test.txt beside the program holds the memo",
                   bytes ? Hex(*bytes) : "no file");
      const std::set<std::wstring> names = Names(dir.Path());
      report.Check(names == std::set<std::wstring>{L"noruteka.exe", L"test.txt"},
                   name + ": nothing else is left in the folder", Listed(names));
      report.Check(!Exists(dataFolder), name + ": no folder is made in the local application data folder");
    }
  }

  if (options.readOnlyFolder.empty()) {
    report.Note(
        "place: the read-only folder's cases not run: no --read-only-folder given (scripts/test-windows.sh "
        "gives a read-only bind mount)");
    return;
  }
  // A folder nobody may write, holding the program and a test.txt of its own: the memo lives in
  // the local application data folder, whose folder noruteka the first save makes.
  const std::string name = "place: a read-only folder";
  const std::wstring exe = options.readOnlyFolder + L"\\noruteka.exe";
  const std::wstring beside = options.readOnlyFolder + L"\\test.txt";
  const std::optional<std::string> besideBefore = ReadFileBytes(beside);
  report.Check(Exists(exe) && besideBefore.has_value(), name + ": it holds noruteka.exe and test.txt");
  const HANDLE probe = CreateFileW((options.readOnlyFolder + L"\\driver.probe").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    report.Note(name + ": not run, the folder given is writable here");
    return;
  }
  if (RunOnce(report, name + ", first run", exe, L"Memo1\r\n", "\"Memo1\", not test.txt beside it", L"x")) {
    const std::optional<std::string> saved = ReadFileBytes(dataFile);
    report.Check(saved == "Memo1\r\nx", name + ": the close saves to %LOCALAPPDATA%\\noruteka\\test.txt",
                 saved ? Hex(*saved) : "no file");
  }
  if (RunOnce(report, name + ", second run", exe, L"Memo1\r\nx", "what the first run saved", L"y")) {
    const std::optional<std::string> saved = ReadFileBytes(dataFile);
    report.Check(saved == "Memo1\r\nxy", name + ": the memo is saved there again", saved ? Hex(*saved) : "no file");
  }
  const std::optional<std::string> besideAfter = ReadFileBytes(beside);
  report.Check(besideAfter == besideBefore, name + ": test.txt beside the program is untouched",
               besideAfter ? Hex(*besideAfter) : "no file");
  RemoveDataFolder(dataFolder);
}

}  // namespace noruteka::wine_test
