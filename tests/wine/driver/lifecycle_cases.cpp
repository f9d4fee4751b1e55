// The program's life: every close path, the show codes, and the end of the session.
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "app_process.h"
#include "case_dir.h"
#include "case_steps.h"
#include "cases.h"
#include "input.h"
#include "layout_check.h"

namespace noruteka::wine_test {

// Each row runs a fresh program in its own directory and may press a key with the focus on
// button1, which must empty the memo. The row may then press Ctrl+Z, which must bring the text
// back. Finally it closes by row.how and compares test.txt with row.after. The emptying rows save
// an empty file, and the Enter row keeps only the UTF-8 mark; the undo row saves the original
// bytes.
void ClosePathCases(Report& report, const Options& options) {
  struct Row {
    const char* name;
    WORD key;               // pressed first, with the focus on "削除"; 0 for none
    const wchar_t* undone;  // then Ctrl+Z in the memo must bring this text back; null for no undo
    CloseBy how;
    std::string before;
    std::string after;
  };
  const Row rows[] = {
      {"close by WM_CLOSE", 0, nullptr, CloseBy::WmClose, "x\r\ny", "x\r\ny"},
      {"close by Alt+F4", 0, nullptr, CloseBy::AltF4, "x\r\ny", "x\r\ny"},
      {"close by the window menu", 0, nullptr, CloseBy::WindowMenu, "x\r\ny", "x\r\ny"},
      {"Space presses \"削除\"", VK_SPACE, nullptr, CloseBy::WmClose, "hello", ""},
      {"Enter presses \"削除\"", VK_RETURN, nullptr, CloseBy::AltF4, "\xEF\xBB\xBFhi", "\xEF\xBB\xBF"},
      {"Ctrl+Z in the memo undoes \"削除\"", VK_SPACE, L"hello\r\n\r\n  world ", CloseBy::WmClose,
       "hello\r\n\r\n  world ", "hello\r\n\r\n  world "},
  };
  int index = 0;
  for (const Row& row : rows) {
    CaseDir dir(options.base, L"close" + std::to_wstring(index++), options.exe);
    dir.WriteDataFile(row.before);
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), -1, why)) {
      report.Check(false, std::string(row.name) + ": starts", why);
      continue;
    }
    if (row.key != 0) {
      const AppWindows& w = app.Windows();
      // SendInput reaches only the foreground window, so the form is brought forward and the focus
      // confirmed. A failure there makes emptied false even if the memo happens to be empty.
      const bool ready = BringToFront(w.form) && FocusOn(app, w.button1);
      PressKey(row.key);
      const bool emptied = ready && WaitUntil([&] { return WindowText(w.memo).empty(); });
      report.Check(emptied, std::string(row.name) + ": the memo is empty", Narrow(WindowText(w.memo)));
      if (row.undone != nullptr) {
        // Into the memo as a user gets there from "削除" (Tab to "Close", Tab to the memo).
        PressKey(VK_TAB);
        // Each Tab is checked to have landed before the next one is pressed. If it has not, inMemo
        // stays false and the undo counts as failed.
        bool inMemo = FocusOn(app, w.button2);
        if (inMemo) {
          PressKey(VK_TAB);
          inMemo = FocusOn(app, w.memo);
        }
        PressKey('Z', {VK_CONTROL});
        const bool restored = inMemo && WaitUntil([&] { return WindowText(w.memo) == row.undone; });
        report.Check(restored, std::string(row.name) + ": the text is back", Narrow(WindowText(w.memo)));
      }
    }
    CloseAndCheck(report, app, dir, row.how, row.name, row.after);
  }
}

// Each row starts the program with its show code, where -1 sends no show request. The row then
// checks the maximised and minimised states.
void ShowCases(Report& report, const Options& options) {
  struct Row {
    const char* name;
    int showCode;  // -1: no show request
    bool maximized;
    bool minimized;
  };
  const Row rows[] = {
      {"show code 3 opens maximised", SW_SHOWMAXIMIZED, true, false},
      {"show code 7 opens minimised", SW_SHOWMINNOACTIVE, false, true},
      {"show code 1 opens in the designed state", SW_SHOWNORMAL, false, false},
      {"no show request opens in the designed state", -1, false, false},
  };
  int index = 0;
  for (const Row& row : rows) {
    CaseDir dir(options.base, L"show" + std::to_wstring(index++), options.exe);
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), row.showCode, why)) {
      report.Check(false, std::string(row.name) + ": starts", why);
      continue;
    }
    const AppWindows& w = app.Windows();
    const bool zoomed = IsZoomed(w.form) != 0;
    const bool iconic = IsIconic(w.form) != 0;
    report.Check(zoomed == row.maximized && iconic == row.minimized, row.name,
                 std::string("maximised ") + (zoomed ? "yes" : "no") + ", minimised " + (iconic ? "yes" : "no"));
    if (row.maximized) {
      const RECT client = ClientRect(w.form);
      const RECT memo = RectInParent(w.memo);
      // When maximised, the memo must span the full client width and end 41 pixels above the
      // bottom, the strip the designed layout gives panel1.
      report.Check(memo.right - memo.left == client.right && memo.bottom == client.bottom - 41,
                   std::string(row.name) + ": the layout fills the maximised window", RectText(memo));
    }
    // These cases write no test.txt, and the close is expected to leave it holding "Memo1\r\n".
    CloseAndCheck(report, app, dir, CloseBy::WmClose, row.name, std::string("Memo1\r\n"));
  }
}

void SessionCases(Report& report, const Options& options) {
  {
    // A log-off that is cancelled (the ending flag clear): nothing happens.
    CaseDir dir(options.base, L"session-cancelled", options.exe);
    dir.WriteDataFile("keep");
    AppProcess app;
    std::string why;
    if (app.Start(dir.Exe(), -1, why)) {
      const HWND form = app.Windows().form;
      // The typed "!" is an edit, so any save caused by the session messages would change test.txt
      // from "keep".
      report.Check(TypeIntoMemo(app, L"!"), "cancelled log-off: typed into the memo");
      DWORD_PTR answer = 0;
      // SMTO_ABORTIFHUNG and the scaled timeout keep a hung program from stalling the driver. If
      // the call times out, answer stays 0 and the check fails.
      SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, Scaled(5000), &answer);
      report.Check(answer == TRUE, "WM_QUERYENDSESSION is answered TRUE", std::to_string(answer));
      // A wParam of FALSE tells the window the session is not ending after all.
      SendMessageTimeoutW(form, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, Scaled(5000), &answer);
      // The pause gives any save or exit that the message started time to show before the check.
      Sleep(Scaled(300));
      report.Check(app.Running() && dir.ReadDataFile() == std::string("keep"),
                   "cancelled log-off: still running, nothing saved");
      // After the cancelled log-off, an ordinary close must save the typed edit.
      CloseAndCheck(report, app, dir, CloseBy::WmClose, "cancelled log-off, then close", std::string("keep!"));
    } else {
      report.Check(false, "cancelled log-off: starts", why);
    }
  }
  {
    // The session ends for real: the edit is saved without a question, exit code 0.
    CaseDir dir(options.base, L"session-end", options.exe);
    dir.WriteDataFile("keep");
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), -1, why)) {
      report.Check(false, "end of session: starts", why);
      return;
    }
    report.Check(TypeIntoMemo(app, L"!"), "end of session: typed into the memo");
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // wineboot --end-session makes Wine send the end-of-session messages to running programs. The
    // command line is kept in a writable string because CreateProcessW may modify it.
    std::wstring commandLine = L"\"" + std::wstring(system) + L"\\wineboot.exe\" --end-session";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION boot{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &boot)) {
      WaitForSingleObject(boot.hProcess, Scaled(30000));
      CloseHandle(boot.hProcess);
      CloseHandle(boot.hThread);
    } else {
      report.Check(false, "end of session: wineboot --end-session starts", std::to_string(GetLastError()));
    }
    // The exit code STILL_ACTIVE means the program had not ended within the wait, and it is
    // reported apart from a real exit code.
    const DWORD code = app.WaitExit(15000);
    report.Check(code == 0, "end of session: exit code 0",
                 code == STILL_ACTIVE ? "still running (killed)" : std::to_string(code));
    const std::optional<std::string> bytes = dir.ReadDataFile();
    report.Check(bytes == std::string("keep!"), "end of session: the edit is saved", bytes ? Hex(*bytes) : "no file");
    // The program's own edit is saved without keeping a backup of test.txt.
    report.Check(dir.Files(L"test.txt.*.bak").empty(), "end of session: no backup of the program's own file");
  }
}

}  // namespace noruteka::wine_test
