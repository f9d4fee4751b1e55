// The window's cases: layout, calendar, taskbar entry, focus and keys, screenshot, and the 120-dpi layout.
#include <string>
#include <vector>

#include <windows.h>

#include "app_process.h"
#include "case_dir.h"
#include "case_steps.h"
#include "cases.h"
#include "glyph_check.h"
#include "input.h"
#include "layout_check.h"
#include "screenshot.h"

namespace noruteka::wine_test {
namespace {

// The panel's one-pixel raised bevel as it is on the screen: light along the top and the left,
// dark along the right and the bottom (sampled halfway along each edge); the face colour inside
// when nothing covers it.
std::string BevelMismatches(HWND panel, bool checkFace) {
  RECT rect{};
  GetWindowRect(panel, &rect);
  const int midX = (rect.left + rect.right) / 2;
  const int midY = (rect.top + rect.bottom) / 2;
  const struct {
    const char* where;
    int x, y;
    int colour;
  } samples[] = {
      {"top", midX, rect.top, COLOR_BTNHIGHLIGHT},      {"left", rect.left, midY, COLOR_BTNHIGHLIGHT},
      {"right", rect.right - 1, midY, COLOR_BTNSHADOW}, {"bottom", midX, rect.bottom - 1, COLOR_BTNSHADOW},
      {"face", rect.left + 10, midY, COLOR_BTNFACE},
  };
  std::string mismatches;
  HDC screen = GetDC(nullptr);
  for (const auto& sample : samples) {
    if (!checkFace && sample.colour == COLOR_BTNFACE) continue;
    const COLORREF seen = GetPixel(screen, sample.x, sample.y);
    if (seen != GetSysColor(sample.colour)) mismatches += std::string(sample.where) + " ";
  }
  ReleaseDC(nullptr, screen);
  return mismatches;
}

// The month names of the user's locale, which the calendar's month titles are made of.
std::wstring MonthNames() {
  std::wstring names;
  for (LCTYPE month = LOCALE_SMONTHNAME1; month <= LOCALE_SMONTHNAME12; ++month) {
    wchar_t name[80] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, month, name, 80);
    names += name;
  }
  return names;
}

// Every label draws glyphs, not the boxes of a font that lacks them: the title in the title
// bar's font, the others in the fonts the program gives its controls.
void CheckGlyphs(Report& report, const AppWindows& w) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  const struct {
    const char* label;
    LOGFONTW font;
    std::wstring text;
  } labels[] = {
      {"the title", metrics.lfCaptionFont, WindowText(w.form)},
      {"\"削除\"", ProgramFont(13, true), WindowText(w.button1)},
      {"the memo", ProgramFont(16, false), WindowText(w.memo)},
      {"the calendar's month names", ProgramFont(11, false), MonthNames()},
  };
  for (const auto& row : labels) {
    const std::wstring boxed = BoxedCharacters(row.font, row.text);
    report.Check(boxed.empty(), std::string(row.label) + ": glyphs, not boxes",
                 boxed.empty() ? std::string() : "boxes for " + Narrow(boxed));
  }
}

}  // namespace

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

  CheckGlyphs(report, w);

  report.Check(BringToFront(w.form), "window comes to the front");
  const bool firstFocus = FocusOn(app, w.button1);
  report.Check(firstFocus, "first focus on \"削除\"", FocusName(app));
  if (!options.screenshot.empty()) {
    Sleep(Scaled(300));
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
  Sleep(Scaled(300));
  report.Check(app.Running() && app.Focus() == w.button2 && WindowText(w.memo) == memoText, "Escape presses no button");

  std::string bevel = BevelMismatches(w.panel1, true);
  report.Check(bevel.empty(), "the bottom bar draws its raised bevel on the face colour", bevel);
  bevel = BevelMismatches(w.panel2, false);
  report.Check(bevel.empty(), "the top band draws its raised bevel around the calendar", bevel);

  ClickCentre(w.calendar);
  Sleep(Scaled(300));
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

// With a screen of 120 pixels per inch. The program declares no awareness of the screen's
// resolution, so a system that enlarges such programs as a whole (this Wine does, as Windows 10
// does) tells it 96: it keeps its designed width in its own units, which the driver,
// equally unaware, shares. (The scaling the program does itself when told another resolution is
// tested with the portable layout.)
void Dpi120Case(Report& report, const Options& options) {
  CaseDir dir(options.base, L"dpi120", options.exe);
  AppProcess app;
  std::string why;
  if (!app.Start(dir.Exe(), -1, why)) {
    report.Check(false, "120 dpi: starts", why);
    return;
  }
  RECT client{};
  GetClientRect(app.Windows().form, &client);
  report.Check(client.right == 604, "120 dpi: the window keeps its designed width in its own units",
               std::to_string(client.right));
  CloseAndCheck(report, app, dir, CloseBy::WmClose, "120 dpi", std::string("Memo1\r\n"));
}

}  // namespace noruteka::wine_test
