// The Wine test driver: starts noruteka.exe as a user would and checks its window, keys, close paths and test.txt.
//
// Usage: noruteka_wine_driver.exe <noruteka.exe> <work directory> [--screenshot <file.png>] [--only <group>]
//        noruteka_wine_driver.exe --probe    (exits 0: this Wine runs programs of this build)
// Each case runs a fresh copy of the program in its own directory with a prepared test.txt.
// Prints one line per check and exits with 1 when any check failed.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "app_process.h"
#include "case_dir.h"
#include "input.h"
#include "png_file.h"

namespace noruteka::wine_test {
namespace {

class Report {
public:
  void Check(bool ok, const std::string& name, const std::string& detail = {}) {
    std::string shown;
    for (char c : detail) {
      if (c == '\r') shown += "\\r";
      else if (c == '\n') shown += "\\n";
      else shown += c;
    }
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", name.c_str(), shown.empty() ? "" : ": ", shown.c_str());
    std::fflush(stdout);
    if (!ok) ++failures_;
  }
  void Note(const std::string& text) {
    std::printf("     %s\n", text.c_str());
    std::fflush(stdout);
  }
  int Failures() const noexcept { return failures_; }

private:
  int failures_ = 0;
};

struct Options {
  std::wstring exe;
  std::wstring base;
  std::wstring screenshot;
  std::wstring only;  // run this group alone (window, close, bytes, refusals, show, long, session)
};

std::string RectText(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
         "x" + std::to_string(rect.bottom - rect.top);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- Layout --------------------------------------------------------------------------------

// Where each control must be, relative to its parent.
struct ExpectedLayout {
  int width, height;  // the client area
  RECT panel2, calendar, memo, panel1, button1, button2;
};

// At 96 dpi for a client area of width x height.
ExpectedLayout DesignedLayout(int width, int height) {
  return {width,
          height,
          {0, 0, width, 168},
          {1, 1, width - 1, 167},
          {0, 168, width, height - 41},
          {0, height - 41, width, height},
          {40, 6, 115, 31},
          {488, 6, 563, 31}};
}

// At 120 dpi, the designed window scaled edge by edge: client 755 x 486, bands 210 and 51, the
// memo 225 high, the buttons 94 x 31 at 50, 8 and 610, 8.
ExpectedLayout Layout120() {
  return {755, 486, {0, 0, 755, 210}, {1, 1, 754, 209}, {0, 210, 755, 435}, {0, 435, 755, 486},
          {50, 8, 144, 39}, {610, 8, 704, 39}};
}

std::string LayoutMismatches(const AppWindows& w, const ExpectedLayout& want) {
  struct Row {
    const char* name;
    HWND hwnd;
    RECT expected;
  };
  const Row rows[] = {
      {"Panel2", w.panel2, want.panel2},   {"MonthCalendar1", w.calendar, want.calendar},
      {"Memo1", w.memo, want.memo},        {"Panel1", w.panel1, want.panel1},
      {"Button1", w.button1, want.button1}, {"Button2", w.button2, want.button2},
  };
  std::string mismatches;
  const RECT client = ClientRect(w.form);
  if (client.right != want.width || client.bottom != want.height) {
    mismatches += "client " + RectText(client) + " ";
  }
  for (const Row& row : rows) {
    const RECT actual = RectInParent(row.hwnd);
    if (!SameRect(actual, row.expected)) {
      mismatches += std::string(row.name) + " at " + RectText(actual) + " (want " + RectText(row.expected) + ") ";
    }
  }
  return mismatches;
}

void CheckLayout(Report& report, const AppWindows& w, const ExpectedLayout& want, const std::string& label) {
  WaitUntil([&] { return LayoutMismatches(w, want).empty(); }, 3000);
  const std::string mismatches = LayoutMismatches(w, want);
  report.Check(mismatches.empty(), "layout " + label + " (client " + std::to_string(want.width) + "x" +
                                       std::to_string(want.height) + ")", mismatches);
}

void CheckLayout(Report& report, const AppWindows& w, int width, int height, const std::string& label) {
  CheckLayout(report, w, DesignedLayout(width, height), label);
}

// ---- Screenshot ----------------------------------------------------------------------------

bool SaveScreenshot(HWND window, const std::wstring& path) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
    GdiFlush();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    const auto* bgra = static_cast<const std::uint8_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
      rgb[i * 3] = bgra[i * 4 + 2];
      rgb[i * 3 + 1] = bgra[i * 4 + 1];
      rgb[i * 3 + 2] = bgra[i * 4];
    }
    if (ok) ok = WritePng(path, width, height, rgb);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// ---- Helpers of the cases ------------------------------------------------------------------

bool FocusOn(const AppProcess& app, HWND expected) {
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
  return focus == nullptr ? "nothing" : "another window";
}

// Puts the keyboard focus into the memo the way a user does (Tab, Tab from "削除"), at the end
// of its text, and types text there.
bool TypeIntoMemo(const AppProcess& app, const std::wstring& text) {
  const AppWindows& w = app.Windows();
  if (!BringToFront(w.form) || !FocusOn(app, w.button1)) return false;
  PressKey(VK_TAB);
  if (!FocusOn(app, w.button2)) return false;
  PressKey(VK_TAB);
  if (!FocusOn(app, w.memo)) return false;
  PressKey(VK_END, {VK_CONTROL});
  const std::wstring before = WindowText(w.memo);
  TypeText(text);
  return WaitUntil([&] { return WindowText(w.memo) == before + text; }, 3000);
}

enum class CloseBy { CloseButton, WmClose, AltF4, WindowMenu };

const char* CloseName(CloseBy how) {
  switch (how) {
    case CloseBy::CloseButton: return "a click on \"Close\"";
    case CloseBy::WmClose: return "WM_CLOSE from another program";
    case CloseBy::AltF4: return "Alt+F4";
    case CloseBy::WindowMenu: return "the window menu's Close (SC_CLOSE)";
  }
  return "?";
}

void RequestClose(const AppProcess& app, CloseBy how) {
  const AppWindows& w = app.Windows();
  switch (how) {
    case CloseBy::CloseButton:
      BringToFront(w.form);
      ClickCentre(w.button2);
      break;
    case CloseBy::WmClose:
      PostMessageW(w.form, WM_CLOSE, 0, 0);
      break;
    case CloseBy::AltF4:
      BringToFront(w.form);
      PressKey(VK_F4, {VK_MENU});
      break;
    case CloseBy::WindowMenu:
      PostMessageW(w.form, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

// Closes the program, checks exit code 0, and compares the data file with want.
void CloseAndCheck(Report& report, AppProcess& app, const CaseDir& dir, CloseBy how, const std::string& name,
                   const std::optional<std::string>& want) {
  RequestClose(app, how);
  const DWORD code = app.WaitExit(15000);
  report.Check(code == 0, name + ": exit code 0 after " + CloseName(how),
               code == STILL_ACTIVE ? "still running (killed)" : "exit code " + std::to_string(code));
  const std::optional<std::string> bytes = dir.ReadDataFile();
  if (want) {
    report.Check(bytes == want, name + ": test.txt bytes",
                 bytes ? "got " + Hex(*bytes) + ", want " + Hex(*want) : "no file");
  }
  const auto temps = dir.Files(L"*.tmp");
  report.Check(temps.empty(), name + ": no temporary file left", temps.empty() ? "" : Narrow(temps.front()));
}

// ---- The cases -----------------------------------------------------------------------------

void WindowCase(Report& report, const Options& options) {
  CaseDir dir(options.base, L"window", options.exe);
  // A memo as a user keeps one (UTF-8 with its mark), which the screenshot shows.
  const std::wstring memoText = L"\u8CB7\u3044\u7269: \u725B\u4E73\u3001\u5375\r\nCall the dentist (Tue)\r\n";
  const std::string fileBytes = "\xEF\xBB\xBF" + Utf8(memoText);
  dir.WriteDataFile(fileBytes);
  // What a save killed part-way leaves behind; the next save removes it.
  WriteFileBytes(dir.Path() + L"\\test.txt.Ab3xYz.tmp", "half a save");
  AppProcess app;
  std::string why;
  report.Check(dir.Ready() && app.Start(dir.Exe(), -1, why), "window: starts and shows its controls", why);
  if (!app.Windows().Complete()) return;
  const AppWindows& w = app.Windows();

  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi == 96) {
    CheckLayout(report, w, 604, 389, "at the designed size");
  } else {
    report.Note("screen at " + std::to_string(dpi) + " dpi: the 96-dpi layout table is skipped");
  }
  const int months = app.VisibleMonths();
  report.Check(months >= 1, "calendar shows at least one whole month (MCM_GETMONTHRANGE)",
               std::to_string(months) + " months");
  report.Note("the calendar shows " + std::to_string(months) + " whole month(s) in its area");
  const int taskbarWindows = app.TaskbarWindows();
  report.Check(taskbarWindows == 1, "one taskbar entry (one visible unowned top-level window)",
               std::to_string(taskbarWindows));
  report.Check(WindowText(w.memo) == memoText, "memo holds the data file's text", Narrow(WindowText(w.memo)));
  // Both bars stay shown with a short text (a hidden bar loses its WS_*SCROLL style bit).
  const DWORD memoStyle = static_cast<DWORD>(GetWindowLongW(w.memo, GWL_STYLE));
  const DWORD wanted = ES_MULTILINE | WS_HSCROLL | WS_VSCROLL;
  report.Check((memoStyle & wanted) == wanted, "memo: multi-line, both scroll bars shown",
               "style " + std::to_string(memoStyle));

  report.Check(BringToFront(w.form), "window comes to the front");
  const bool firstFocus = FocusOn(app, w.button1);
  report.Check(firstFocus, "first focus on \"削除\"", FocusName(app));
  if (!options.screenshot.empty()) {
    Sleep(300);
    report.Check(SaveScreenshot(w.form, options.screenshot), "screenshot written");
  }

  struct Move {
    WORD key;
    std::vector<WORD> modifiers;
    HWND want;
    const char* text;
  };
  const Move moves[] = {
      {VK_TAB, {}, w.button2, "Tab to \"Close\""},
      {VK_TAB, {}, w.memo, "Tab to the memo"},
      {VK_TAB, {}, w.button1, "Tab back to \"削除\""},
      {VK_TAB, {VK_SHIFT}, w.memo, "Shift+Tab to the memo"},
      {VK_TAB, {VK_SHIFT}, w.button2, "Shift+Tab to \"Close\""},
      {VK_LEFT, {}, w.button1, "Left to \"削除\""},
      {VK_RIGHT, {}, w.button2, "Right to \"Close\""},
      {VK_UP, {}, w.button1, "Up to \"削除\""},
      {VK_DOWN, {}, w.button2, "Down to \"Close\""},
  };
  for (const Move& move : moves) {
    PressKey(move.key, move.modifiers);
    const bool moved = FocusOn(app, move.want);
    report.Check(moved, std::string("focus: ") + move.text, "focus on " + FocusName(app));
  }
  report.Check(WindowText(w.memo) == memoText, "Tab is never inserted into the memo", Narrow(WindowText(w.memo)));
  PressKey(VK_ESCAPE);
  Sleep(300);
  report.Check(app.Running() && app.Focus() == w.button2 && WindowText(w.memo) == memoText,
               "Escape presses no button");

  ClickCentre(w.calendar);
  Sleep(300);
  report.Check(app.Focus() == w.button2, "a click on the calendar leaves the focus where it was",
               "focus on " + FocusName(app));

  if (dpi == 96) {
    SetClientSize(w.form, 704, 389);
    CheckLayout(report, w, 704, 389, "100 px wider");
    const int wideMonths = app.VisibleMonths();
    report.Check(wideMonths >= months, "a wider calendar shows at least as many months", std::to_string(wideMonths));
    SetClientSize(w.form, 463, 389);
    CheckLayout(report, w, 463, 389, "narrower than 563 (\"Close\" cut off, not moved)");
    SetClientSize(w.form, 604, 389);
    CheckLayout(report, w, 604, 389, "back at the designed size");
  }
  CloseAndCheck(report, app, dir, CloseBy::CloseButton, "window", fileBytes);
  report.Check(dir.Files(L"test.txt.*.bak").empty(), "window: no backup of a faithfully loaded file");
}

void ClosePathCases(Report& report, const Options& options) {
  struct Row {
    const char* name;
    WORD key;  // pressed first, with the focus on "削除"; 0 for none
    CloseBy how;
    std::string before;
    std::string after;
  };
  const Row rows[] = {
      {"close by WM_CLOSE", 0, CloseBy::WmClose, "x\r\ny", "x\r\ny"},
      {"close by Alt+F4", 0, CloseBy::AltF4, "x\r\ny", "x\r\ny"},
      {"close by the window menu", 0, CloseBy::WindowMenu, "x\r\ny", "x\r\ny"},
      {"Space presses \"削除\"", VK_SPACE, CloseBy::WmClose, "hello", ""},
      {"Enter presses \"削除\"", VK_RETURN, CloseBy::AltF4, "\xEF\xBB\xBFhi", "\xEF\xBB\xBF"},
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
      const bool ready = BringToFront(w.form) && FocusOn(app, w.button1);
      PressKey(row.key);
      const bool emptied = ready && WaitUntil([&] { return WindowText(w.memo).empty(); });
      report.Check(emptied, std::string(row.name) + ": the memo is empty", Narrow(WindowText(w.memo)));
    }
    CloseAndCheck(report, app, dir, row.how, row.name, row.after);
  }
}

// The data file's bytes before and after one run, in the code page the run uses.
void ByteCases(Report& report, const Options& options) {
  const UINT acp = GetACP();
  const std::string memo1 = "Memo1\r\n";
  const std::string memo1Utf16 = std::string("M\0e\0m\0o\0" "1\0\r\0\n\0", 14);
  struct Row {
    const char* name;
    UINT codePage;  // 0: every code page
    std::optional<std::string> before;  // nothing: no test.txt
    std::wstring typed;
    std::optional<std::string> after;  // nothing: not compared
    bool backup;
  };
  const Row rows[] = {
      {"no data file", 0, std::nullopt, L"", memo1, false},
      {"empty file", 0, std::string(), L"", std::string(), false},
      {"UTF-8 mark only", 0, std::string("\xEF\xBB\xBF"), L"", std::string("\xEF\xBB\xBF"), false},
      {"LF only", 0, std::string("a\nb"), L"", std::string("a\r\nb"), false},
      {"CR only", 0, std::string("a\rb\r"), L"", std::string("a\r\nb\r\n"), false},
      {"LF CR", 0, std::string("a\n\rb"), L"", std::string("a\r\n\r\nb"), false},
      {"UTF-16 LE", 0, std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), L"", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10),
       false},
      {"UTF-16 BE", 0, std::string("\xFE\xFF\0a", 4), L"", std::string("\xFE\xFF\0a", 4), false},
      {"UTF-16 LE odd length", 0, std::string("\xFF\xFE" "a\0b", 5), L"", std::string("\xFF\xFE" "a\0", 4), true},
      {"UTF-16 LE one byte", 0, std::string("\xFF\xFE" "a"), L"", std::string("\xFF\xFE") + memo1Utf16, true},
      {"UTF-8 mark, bad byte", 0, std::string("\xEF\xBB\xBF\xFF"), L"", "\xEF\xBB\xBF" + memo1, true},
      {"UTF-8 mark, typed euro", 0, std::string("\xEF\xBB\xBF"), L"\u20AC", std::string("\xEF\xBB\xBF\xE2\x82\xAC"),
       false},
      {"code page 932: hiragana", 932, std::string("\x82\xA0"), L"", std::string("\x82\xA0"), false},
      {"code page 932: typed kana", 932, std::string(), L"\u3042\uFF71", std::string("\x82\xA0\xB1"), false},
      {"code page 932: a lone lead byte", 932, std::string("a\x82"), L"", std::nullopt, true},
      {"code page 1252: bytes of 932", 1252, std::string("\x82\xA0"), L"", std::string("\x82\xA0"), false},
      {"code page 1252: typed", 1252, std::string(), L"\u00E9\u20AC\u3042", std::string("\xE9\x80?"), false},
  };
  int index = 0;
  for (const Row& row : rows) {
    if (row.codePage != 0 && row.codePage != acp) continue;
    const std::string name = std::string("bytes: ") + row.name;
    CaseDir dir(options.base, L"bytes" + std::to_wstring(index++), options.exe);
    if (row.before) dir.WriteDataFile(*row.before);
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), -1, why)) {
      report.Check(false, name + ": starts", why);
      continue;
    }
    if (!row.typed.empty()) report.Check(TypeIntoMemo(app, row.typed), name + ": typed into the memo");
    CloseAndCheck(report, app, dir, CloseBy::WmClose, name, row.after);
    const auto backups = dir.Files(L"test.txt.*.bak");
    report.Check(backups.empty() != row.backup, name + (row.backup ? ": old bytes kept as a backup" : ": no backup"),
                 std::to_string(backups.size()) + " backups");
    if (row.backup && backups.size() == 1 && row.before) {
      const std::string kept = ReadFileBytes(dir.Path() + L"\\" + backups.front()).value_or("(unreadable)");
      report.Check(kept == *row.before, name + ": the backup holds the old bytes", Hex(kept));
    }
  }
}

// A save that Windows would refuse leaves the file as it was, and the program still ends with 0.
void RefusalCases(Report& report, const Options& options) {
  enum class Kind { Attribute, HeldOpen, Directory };
  struct Row {
    const char* name;
    Kind kind;
    DWORD attributes;  // for Kind::Attribute: set on test.txt before the start
  };
  const Row rows[] = {
      {"read-only test.txt", Kind::Attribute, FILE_ATTRIBUTE_READONLY},
      {"hidden test.txt", Kind::Attribute, FILE_ATTRIBUTE_HIDDEN},
      {"system test.txt", Kind::Attribute, FILE_ATTRIBUTE_SYSTEM},
      {"test.txt held open by another program", Kind::HeldOpen, 0},
      {"test.txt is a directory", Kind::Directory, 0},
  };
  int index = 0;
  for (const Row& row : rows) {
    const std::string name = std::string("refused: ") + row.name;
    CaseDir dir(options.base, L"refusal" + std::to_wstring(index++), options.exe);
    const std::string before = "keep\r\n";
    if (row.kind == Kind::Directory) {
      CreateDirectoryW(dir.DataFile().c_str(), nullptr);
    } else {
      dir.WriteDataFile(before);
    }
    if (row.kind == Kind::Attribute) {
      SetFileAttributesW(dir.DataFile().c_str(), row.attributes);
      const DWORD now = GetFileAttributesW(dir.DataFile().c_str());
      if (now == INVALID_FILE_ATTRIBUTES || !(now & row.attributes)) {
        report.Note(name + ": skipped, this file system does not keep the attribute");
        continue;
      }
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (row.kind == Kind::HeldOpen) {
      held = CreateFileW(dir.DataFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), -1, why)) {
      report.Check(false, name + ": starts", why);
    } else {
      const bool loads = row.kind == Kind::Attribute;
      const std::wstring shown = WindowText(app.Windows().memo);
      report.Check(shown == (loads ? L"keep\r\n" : L"Memo1\r\n"),
                   name + ": the memo shows " + (loads ? "the file" : "\"Memo1\""), Narrow(shown));
      const bool typed = TypeIntoMemo(app, L"changed");
      report.Check(typed, name + ": typed into the memo");
      CloseAndCheck(report, app, dir, CloseBy::WmClose, name, std::nullopt);
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (row.kind == Kind::Directory) {
      const DWORD now = GetFileAttributesW(dir.DataFile().c_str());
      report.Check(now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY),
                   name + ": the directory is still there");
    } else {
      SetFileAttributesW(dir.DataFile().c_str(), FILE_ATTRIBUTE_NORMAL);
      const std::optional<std::string> after = dir.ReadDataFile();
      report.Check(after == before, name + ": the file is untouched", after ? Hex(*after) : "no file");
    }
  }
}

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
      report.Check(memo.right - memo.left == client.right && memo.bottom == client.bottom - 41,
                   std::string(row.name) + ": the layout fills the maximised window", RectText(memo));
    }
    CloseAndCheck(report, app, dir, CloseBy::WmClose, row.name, std::string("Memo1\r\n"));
  }
}

// A text far beyond the edit control's default limit of 32,767 characters, on one line.
void LongTextCase(Report& report, const Options& options) {
  CaseDir dir(options.base, L"long", options.exe);
  const std::string line(40000, 'a');
  dir.WriteDataFile(line);
  AppProcess app;
  std::string why;
  if (!app.Start(dir.Exe(), -1, why)) {
    report.Check(false, "long line: starts", why);
    return;
  }
  const LRESULT lines = SendMessageW(app.Windows().memo, EM_GETLINECOUNT, 0, 0);
  report.Check(lines == 1, "long line: not wrapped (one line in the memo)", std::to_string(lines) + " lines");
  report.Check(TypeIntoMemo(app, L"x"), "long line: typing goes on past 32,767 characters");
  CloseAndCheck(report, app, dir, CloseBy::WmClose, "long line", line + "x");
}

// With a screen of 120 pixels per inch the window is scaled once, when it is built.
void Dpi120Case(Report& report, const Options& options) {
  CaseDir dir(options.base, L"dpi120", options.exe);
  AppProcess app;
  std::string why;
  if (!app.Start(dir.Exe(), -1, why)) {
    report.Check(false, "120 dpi: starts", why);
    return;
  }
  CheckLayout(report, app.Windows(), Layout120(), "at 120 dpi");
  CloseAndCheck(report, app, dir, CloseBy::WmClose, "120 dpi", std::string("Memo1\r\n"));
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
      report.Check(TypeIntoMemo(app, L"!"), "cancelled log-off: typed into the memo");
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
      report.Check(answer == TRUE, "WM_QUERYENDSESSION is answered TRUE", std::to_string(answer));
      SendMessageTimeoutW(form, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
      Sleep(300);
      report.Check(app.Running() && dir.ReadDataFile() == std::string("keep"),
                   "cancelled log-off: still running, nothing saved");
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
    std::wstring commandLine = L"\"" + std::wstring(system) + L"\\wineboot.exe\" --end-session";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION boot{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &boot)) {
      WaitForSingleObject(boot.hProcess, 30000);
      CloseHandle(boot.hProcess);
      CloseHandle(boot.hThread);
    } else {
      report.Check(false, "end of session: wineboot --end-session starts", std::to_string(GetLastError()));
    }
    const DWORD code = app.WaitExit(15000);
    report.Check(code == 0, "end of session: exit code 0",
                 code == STILL_ACTIVE ? "still running (killed)" : std::to_string(code));
    const std::optional<std::string> bytes = dir.ReadDataFile();
    report.Check(bytes == std::string("keep!"), "end of session: the edit is saved", bytes ? Hex(*bytes) : "no file");
    report.Check(dir.Files(L"test.txt.*.bak").empty(), "end of session: no backup of the program's own file");
  }
}

}  // namespace
}  // namespace noruteka::wine_test

int wmain(int argc, wchar_t** argv) {
  using namespace noruteka::wine_test;
  Options options;
  std::vector<std::wstring> positional;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--screenshot" && i + 1 < argc) {
      options.screenshot = argv[++i];
    } else if (arg == L"--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  // Tells the caller that this Wine can run the driver at all (for the 32-bit build).
  if (positional.size() == 1 && positional[0] == L"--probe") return 0;
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: noruteka_wine_driver <noruteka.exe> <work directory> [--screenshot <png>]\n");
    return 2;
  }
  options.exe = positional[0];
  options.base = positional[1];

  Report report;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  report.Note("code page " + std::to_string(GetACP()) + ", " + std::to_string(dpi) + " dpi");
  if (dpi == 120) {
    // A screen set to 120 dpi: the scaled layout; everything else is checked at 96.
    Dpi120Case(report, options);
    std::printf("%s: %d failed check(s)\n", report.Failures() == 0 ? "PASSED" : "FAILED", report.Failures());
    return report.Failures() == 0 ? 0 : 1;
  }
  const struct {
    const wchar_t* name;
    void (*run)(Report&, const Options&);
  } groups[] = {
      {L"window", WindowCase},    {L"close", ClosePathCases}, {L"bytes", ByteCases},
      {L"refusals", RefusalCases}, {L"show", ShowCases},       {L"long", LongTextCase},
      {L"session", SessionCases},
  };
  for (const auto& group : groups) {
    if (options.only.empty() || options.only == group.name) group.run(report, options);
  }
  std::printf("%s: %d failed check(s)\n", report.Failures() == 0 ? "PASSED" : "FAILED", report.Failures());
  return report.Failures() == 0 ? 0 : 1;
}
