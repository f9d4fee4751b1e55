// The recovery file seen from outside: a run ended by force after typing, and the next start shows the text.
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "app_process.h"
#include "case_dir.h"
#include "case_steps.h"
#include "cases.h"
#include "input.h"

namespace noruteka::wine_test {
namespace {

// The memo's edits are on the disk within a second; this leaves half a second more.
constexpr DWORD kRecoveryDelayMs = 1500;

std::wstring RecoveryPath(const CaseDir& dir) { return dir.Path() + L"\\.test.txt.recovery"; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Ends the program as Task Manager's "End task" on a hung window does: no message, no exit code
// of its own. Returns whether it ended.
bool EndByForce(AppProcess& app) {
  TerminateProcess(app.Process(), 1);
  return WaitForSingleObject(app.Process(), Scaled(5000)) == WAIT_OBJECT_0;
}

// Waits until the memo reads want.
bool MemoReads(const AppProcess& app, const std::wstring& want) {
  return WaitUntil([&] { return WindowText(app.Windows().memo) == want; }, 5000);
}

bool TypeAtEnd(const AppProcess& app) { return TypeIntoMemo(app, L"typed"); }

bool EmptyThenType(const AppProcess& app) {
  const AppWindows& w = app.Windows();
  BringToFront(w.form);
  ClickCentre(w.button1);
  return WaitUntil([&] { return WindowText(w.memo).empty(); }) && TypeIntoMemo(app, L"new");
}

// Two edits far apart in time and place, so that the file holds more than one.
bool TypeAtEndThenAtStart(const AppProcess& app) {
  if (!TypeIntoMemo(app, L"end")) return false;
  Sleep(Scaled(700));
  PressKey(VK_HOME, {VK_CONTROL});
  TypeText(L"start ");
  return MemoReads(app, L"start base end");
}

// A line break (CR LF from Enter) and a character of two UTF-16 units.
bool TypeLineAndEmoji(const AppProcess& app) {
  if (!TypeIntoMemo(app, L"x")) return false;
  PressKey(VK_RETURN);
  TypeText(L"\U0001F600");
  return MemoReads(app, L"ax\r\n\U0001F600");
}

// Undo brings back what "削除" removed: the edit the control makes itself.
bool EmptyThenUndo(const AppProcess& app) {
  const AppWindows& w = app.Windows();
  if (!TypeIntoMemo(app, L"!")) return false;
  Sleep(Scaled(700));
  BringToFront(w.form);
  ClickCentre(w.button1);
  if (!WaitUntil([&] { return WindowText(w.memo).empty(); })) return false;
  Sleep(Scaled(700));
  if (!FocusMemo(app)) return false;
  PressKey('Z', {VK_CONTROL});
  return MemoReads(app, L"base!");
}

// The second copy's part of SecondCopyCase: started beside the first, closed normally.
void RunSecondCopy(Report& report, const CaseDir& dir, const std::string& name) {
  AppProcess second;
  std::string why;
  if (!second.Start(dir.Exe(), -1, why)) {
    report.Check(false, name + ": the second copy starts", why);
    return;
  }
  report.Check(TypeIntoMemo(second, L"2"), name + ": typed into the second copy");
  Sleep(Scaled(kRecoveryDelayMs));
  RequestClose(second, CloseBy::WmClose);
  const DWORD code = second.WaitExit(15000);
  report.Check(code == 0, name + ": the second copy closes with exit code 0", std::to_string(code));
  report.Check(Exists(RecoveryPath(dir)), name + ": the first copy's recovery file is still there");
}

// A second copy on the same memo writes no recovery file and leaves the first one's alone.
void SecondCopyCase(Report& report, const Options& options) {
  const std::string name = "recovery, a second copy beside the first";
  CaseDir dir(options.base, L"recovery-second", options.exe);
  dir.WriteDataFile("base");
  AppProcess first;
  std::string why;
  if (!first.Start(dir.Exe(), -1, why)) {
    report.Check(false, name + ": the first copy starts", why);
    return;
  }
  report.Check(TypeIntoMemo(first, L"1"), name + ": typed into the first copy");
  Sleep(Scaled(kRecoveryDelayMs));
  RunSecondCopy(report, dir, name);
  report.Check(EndByForce(first), name + ": the first copy ended by TerminateProcess");
  AppProcess again;
  if (!again.Start(dir.Exe(), -1, why)) {
    report.Check(false, name + ": starts again", why);
    return;
  }
  report.Check(MemoReads(again, L"base1"), name + ": the next start shows the first copy's text",
               Narrow(WindowText(again.Windows().memo)));
  CloseAndCheck(report, again, dir, CloseBy::WmClose, name + ", closed after the recovery", std::string("base1"));
  report.Check(!Exists(RecoveryPath(dir)), name + ": no recovery file after the close");
  // The second copy's save changed test.txt after the first read it: those bytes are kept.
  const auto backups = dir.Files(L"test.txt.*.bak");
  const std::string kept =
      backups.size() == 1 ? ReadFileBytes(dir.Path() + L"\\" + backups.front()).value_or("(unreadable)") : "";
  report.Check(kept == "base2", name + ": the second copy's save is kept as a backup",
               std::to_string(backups.size()) + " backups, " + Hex(kept));
}

// A key typed at the end of the memo, waited for by the memo's length alone: a large memo's whole
// text read back through the window would take longer than the program's work.
bool TypeKeyAtEnd(const AppProcess& app) {
  // WM_GETTEXTLENGTH itself: GetWindowTextLength gives another process's control's caption.
  const HWND memo = app.Windows().memo;
  const auto length = [&] { return SendMessageW(memo, WM_GETTEXTLENGTH, 0, 0); };
  const LRESULT before = length();
  if (!FocusMemo(app)) return false;
  PressKey(VK_END, {VK_CONTROL});
  TypeText(L"k");
  return WaitUntil([&] { return length() == before + 1; }, 15000);
}

// Both copies on one memo ended by force: the next start opens the first one's text and keeps the
// second one's beside it, as a text file in the memo's encoding.
void BothCopiesKilledCase(Report& report, const Options& options) {
  const std::string name = "recovery, two copies both ended by force";
  CaseDir dir(options.base, L"recovery-both-killed", options.exe);
  dir.WriteDataFile("base");
  AppProcess first;
  AppProcess second;
  std::string why;
  if (!first.Start(dir.Exe(), -1, why) || !TypeIntoMemo(first, L"1")) {
    report.Check(false, name + ": the first copy starts and takes a key", why);
    return;
  }
  if (!second.Start(dir.Exe(), -1, why) || !TypeIntoMemo(second, L"2")) {
    report.Check(false, name + ": the second copy starts and takes a key", why);
    return;
  }
  Sleep(Scaled(kRecoveryDelayMs));
  report.Check(EndByForce(first) && EndByForce(second), name + ": both ended by TerminateProcess");
  AppProcess again;
  if (!again.Start(dir.Exe(), -1, why)) {
    report.Check(false, name + ": starts again", why);
    return;
  }
  report.Check(MemoReads(again, L"base1"), name + ": the next start shows the first copy's text",
               Narrow(WindowText(again.Windows().memo)));
  CloseAndCheck(report, again, dir, CloseBy::WmClose, name + ", closed after the recovery", std::string("base1"));
  const auto backups = dir.Files(L"test.txt.*.bak");
  const std::string kept =
      backups.size() == 1 ? ReadFileBytes(dir.Path() + L"\\" + backups.front()).value_or("(unreadable)") : "";
  report.Check(kept == "base2", name + ": the second copy's text is kept beside it",
               std::to_string(backups.size()) + " backups, " + Hex(kept));
  report.Check(dir.Files(L".test.txt.recovery*").empty(), name + ": no recovery file is left");
}

}  // namespace

// The program ended by force at moments of its close (after the key reached the recovery file):
// the next start and close keep the key, and leave nothing beside test.txt.
void KilledInTheCloseCases(Report& report, const Options& options, const std::string& memo, const char* label,
                           std::initializer_list<unsigned> delaysMs) {
  int round = 0;
  for (const unsigned delay : delaysMs) {
    // Appended rather than added: GCC 12 warns of an overlap in the latter (-Wrestrict).
    std::string name = "killed ";
    name.append(std::to_string(delay)).append(" ms into the close, ").append(label);
    CaseDir dir(options.base, L"killed-in-close" + std::to_wstring(round++), options.exe);
    dir.WriteDataFile(memo);
    {
      AppProcess app;
      std::string why;
      if (!app.Start(dir.Exe(), -1, why) || !TypeKeyAtEnd(app)) {
        report.Check(false, name + ": starts and takes a key", why);
        continue;
      }
      Sleep(Scaled(kRecoveryDelayMs));
      RequestClose(app, CloseBy::WmClose);
      Sleep(delay);
      TerminateProcess(app.Process(), 1);
      WaitForSingleObject(app.Process(), Scaled(15000));
    }
    AppProcess again;
    std::string why;
    if (!again.Start(dir.Exe(), -1, why)) {
      report.Check(false, name + ": starts again", why);
      continue;
    }
    CloseAndCheck(report, again, dir, CloseBy::WmClose, name, memo + "k");
    std::string left;
    for (const std::wstring& file : dir.Files(L"*")) {
      if (file != L"." && file != L".." && file != L"noruteka.exe" && file != L"test.txt")
        left.append(" ").append(Narrow(file));
    }
    report.Check(left.empty(), name + ": nothing is left beside test.txt", left);
  }
}

void RecoveryCases(Report& report, const Options& options) {
  struct Row {
    const char* name;
    std::string before;  // test.txt
    bool (*edit)(const AppProcess&);
    std::wstring shown;  // the memo after the next start
    std::string after;   // test.txt after that run's close
    // The text brought back lacks some of what test.txt holds (what the killed run could still have
    // undone): test.txt is kept as a backup before the save drops it. Otherwise no backup.
    bool keepsOld = false;
  };
  const Row rows[] = {
      {"typed at the end", "base\r\n", TypeAtEnd, L"base\r\ntyped", "base\r\ntyped"},
      {"emptied by \"削除\", then typed", "old\r\ntext", EmptyThenType, L"new", "new", true},
      {"typed at the end, then at the start", "base ", TypeAtEndThenAtStart, L"start base end", "start base end"},
      {"Enter and an emoji in UTF-16 LE",
       std::string("\xFF\xFE"
                   "a\0",
                   4),
       TypeLineAndEmoji, L"ax\r\n\U0001F600",
       std::string("\xFF\xFE"
                   "a\0x\0\r\0\n\0\x3D\xD8\x00\xDE",
                   14)},
      {"\"削除\" undone by Ctrl+Z", "base", EmptyThenUndo, L"base!", "base!"},
  };
  int index = 0;
  for (const Row& row : rows) {
    const std::string name = std::string("recovery, ") + row.name;
    CaseDir dir(options.base, L"recovery" + std::to_wstring(index++), options.exe);
    dir.WriteDataFile(row.before);
    {
      AppProcess app;
      std::string why;
      if (!app.Start(dir.Exe(), -1, why)) {
        report.Check(false, name + ": starts", why);
        continue;
      }
      const bool edited = row.edit(app);
      report.Check(edited, name + ": edited", Narrow(WindowText(app.Windows().memo)));
      Sleep(Scaled(kRecoveryDelayMs));
      report.Check(EndByForce(app), name + ": ended by TerminateProcess");
    }
    report.Check(dir.ReadDataFile() == row.before, name + ": test.txt untouched by the killed run");
    const DWORD attributes = GetFileAttributesW(RecoveryPath(dir).c_str());
    report.Check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN),
                 name + ": the hidden recovery file is there",
                 attributes == INVALID_FILE_ATTRIBUTES ? "no file" : "attributes " + std::to_string(attributes));

    AppProcess again;
    std::string why;
    if (!again.Start(dir.Exe(), -1, why)) {
      report.Check(false, name + ": starts again", why);
      continue;
    }
    report.Check(MemoReads(again, row.shown), name + ": the next start shows the typed text",
                 Narrow(WindowText(again.Windows().memo)));
    CloseAndCheck(report, again, dir, CloseBy::WmClose, name + ", closed after the recovery", row.after);
    report.Check(!Exists(RecoveryPath(dir)), name + ": no recovery file after the close");
    const std::vector<std::wstring> backups = dir.Files(L"test.txt.*.bak");
    if (row.keepsOld) {
      const std::optional<std::string> kept =
          backups.size() == 1 ? ReadFileBytes(dir.Path() + L"\\" + backups.front()) : std::nullopt;
      report.Check(kept == row.before,
                   name + ": test.txt's text, which the text brought back drops, kept as one backup",
                   std::to_string(backups.size()) + " backups");
    } else {
      report.Check(backups.empty(), name + ": no backup, test.txt was as the killed run read it");
    }
  }
  SecondCopyCase(report, options);
  BothCopiesKilledCase(report, options);
  KilledInTheCloseCases(report, options, "base", "a small memo", {0, 20, 60});
}

}  // namespace noruteka::wine_test
