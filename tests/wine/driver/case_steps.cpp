// Focus, typing, closing: the steps every case is made of.
#include "case_steps.h"

#include "input.h"

namespace noruteka::wine_test {

bool FocusOn(const AppProcess& app, HWND expected) {
  // Polls the program's focus until it equals expected, and returns false once the 2000 ms bound
  // passes without that.
  return WaitUntil([&] { return app.Focus() == expected; }, 2000);
}

std::string FocusName(const AppProcess& app) {
  const HWND focus = app.Focus();
  const AppWindows& w = app.Windows();
  if (focus == w.button1) return "Button1";
  if (focus == w.button2) return "Button2";
  if (focus == w.memo) return "Memo1";
  if (focus == w.calendar) return "MonthCalendar1";
  if (focus == w.form) return "Form1";
  // Any focus outside the five known controls counts as "another window", and a null focus counts
  // as "nothing".
  return focus == nullptr ? "nothing" : "another window";
}

bool FocusMemo(const AppProcess& app) {
  const AppWindows& w = app.Windows();
  // Focus must first land on button1 once the form is in front. Tab then has to reach button2 and
  // then the memo, so the tab order is checked on the way, and a step that lands anywhere else
  // ends the walk with false.
  if (!BringToFront(w.form) || !FocusOn(app, w.button1)) return false;
  PressKey(VK_TAB);
  if (!FocusOn(app, w.button2)) return false;
  PressKey(VK_TAB);
  return FocusOn(app, w.memo);
}

bool TypeIntoMemo(const AppProcess& app, const std::wstring& text) {
  const AppWindows& w = app.Windows();
  if (!FocusMemo(app)) return false;
  // Ctrl+End puts the caret after the memo's last character, so the typed text is appended and the
  // expected result is the old text followed by it.
  PressKey(VK_END, {VK_CONTROL});
  // The text is read after Ctrl+End and before typing, so the wait below succeeds only on exactly
  // before + text.
  const std::wstring before = WindowText(w.memo);
  TypeText(text);
  // The wait ends as soon as the text is there; on a busy machine a few hundred keys take
  // seconds to arrive, and a slow arrival is no fault of the program.
  return WaitUntil([&] { return WindowText(w.memo) == before + text; }, 15000);
}

const char* CloseName(CloseBy how) {
  switch (how) {
    case CloseBy::CloseButton: return "a click on \"Close\"";
    case CloseBy::WmClose: return "WM_CLOSE from another program";
    case CloseBy::AltF4: return "Alt+F4";
    case CloseBy::WindowMenu: return "the window menu's Close (SC_CLOSE)";
  }
  // Reached only for a value that is none of the four enumerators.
  return "?";
}

void RequestClose(const AppProcess& app, CloseBy how) {
  const AppWindows& w = app.Windows();
  switch (how) {
    // Button and Alt+F4 act through user input and so need the form in front first; WM_CLOSE and
    // SC_CLOSE are posted to the form directly, whichever window is in front.
    case CloseBy::CloseButton:
      BringToFront(w.form);
      ClickCentre(w.button2);
      break;
    case CloseBy::WmClose: PostMessageW(w.form, WM_CLOSE, 0, 0); break;
    case CloseBy::AltF4:
      BringToFront(w.form);
      PressKey(VK_F4, {VK_MENU});
      break;
    case CloseBy::WindowMenu: PostMessageW(w.form, WM_SYSCOMMAND, SC_CLOSE, 0); break;
  }
}

void CloseAndCheck(Report& report, AppProcess& app, const CaseDir& dir, CloseBy how, const std::string& name,
                   const std::optional<std::string>& want) {
  RequestClose(app, how);
  // STILL_ACTIVE here means the program had not ended in time.
  const DWORD code = app.WaitExit(15000);
  report.Check(code == 0, name + ": exit code 0 after " + CloseName(how),
               code == STILL_ACTIVE ? "still running (killed)" : "exit code " + std::to_string(code));
  const std::optional<std::string> bytes = dir.ReadDataFile();
  // With want empty the bytes are not compared, but the exit code and the temporary files still
  // are.
  if (want) {
    std::string detail = "no file";
    if (bytes) {
      // Where they part, for texts longer than a report line shows.
      std::size_t at = 0;
      while (at < bytes->size() && at < want->size() && (*bytes)[at] == (*want)[at]) ++at;
      // Both texts are shown from 8 bytes before the first difference. For example, if they first
      // differ at byte 20, both start at byte 12 and the note names 12 and both sizes. A
      // difference inside the first 8 bytes shows both from the start.
      detail = "got " + Hex(bytes->substr(at > 8 ? at - 8 : 0)) + ", want " + Hex(want->substr(at > 8 ? at - 8 : 0)) +
               (at > 8 ? " (from byte " + std::to_string(at - 8) + " of " + std::to_string(bytes->size()) + " and " +
                             std::to_string(want->size()) + ")"
                       : "");
    }
    // A missing file (empty optional) never equals a given want.
    report.Check(bytes == want, name + ": test.txt bytes", detail);
  }
  const auto temps = dir.Files(L"*.tmp");
  report.Check(temps.empty(), name + ": no temporary file left", temps.empty() ? "" : Narrow(temps.front()));
}

}  // namespace noruteka::wine_test
