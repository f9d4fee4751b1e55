// A memo of more than 20 MB: loaded whole, grown by a typed character and saved byte for byte; the
// largest memo the program holds, and one past it.
//
// The shipped program is 32-bit, with 2 GB of address space for the file's bytes, the decoded
// text, the edit control's own copy and the encoded save all at once; sizes and offsets there are
// 32 bits wide. The text mixes one-, two-, three- and four-byte UTF-8 (a surrogate pair in the
// memo) so that no read or conversion chunk boundary falls only between ASCII characters.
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

constexpr std::size_t kLargeBytes = 20u << 20;
// Wine's edit control measures every line when the memo takes its text: seconds for 20 MB, and
// far longer on a loaded machine.
constexpr DWORD kStartMs = 120000;

// Numbered lines of 40 copies of piece and then rare (about 1 KiB each) until the text has at
// least kLargeBytes bytes once encoded with bytesPerUnit or more per UTF-16 unit; the last line
// has no line break. Long, mostly Latin lines, because Wine's edit control spends its time per
// line and far more on each Japanese character than on a Latin one.
std::wstring LargeText(const std::wstring& piece, const std::wstring& rare, std::size_t bytesPerUnit) {
  std::wstring line;
  for (int i = 0; i < 40; ++i) line += L" " + piece;
  line += L" " + rare + L"\r\n";
  std::wstring text;
  for (std::size_t number = 0; text.size() * bytesPerUnit < kLargeBytes; ++number) {
    text += std::to_wstring(number) + line;
  }
  text += L"last line";
  return text;
}

std::string Encode(const std::wstring& text, UINT codePage) {
  const int size =
      WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

std::string Utf16Le(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (wchar_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

LRESULT MemoLength(const AppProcess& app) { return SendMessageW(app.Windows().memo, WM_GETTEXTLENGTH, 0, 0); }

// The most UTF-16 units the memo takes from a file (ui/win32/memo_pieces.h).
constexpr std::size_t kMostMemoUnits = std::size_t{1} << 28;

// A memo at the most takes minutes to lay out; a key at its end, seconds.
constexpr DWORD kMostStartMs = 1200000;
constexpr DWORD kMostKeyMs = 120000;

// A file of UTF-8 with its mark whose text is `units` ASCII units: lines of 80 bytes with CR LF,
// the last one without its break and of 'z' to the end.
std::string AsciiMemoFile(std::size_t units) {
  const std::string line = std::string(78, 'a') + "\r\n";
  std::string bytes = "\xEF\xBB\xBF";
  bytes.reserve(3 + units);
  while (bytes.size() - 3 + line.size() < units) bytes += line;
  bytes.append(units - (bytes.size() - 3), 'z');
  return bytes;
}

// The largest memo the program holds opens, takes keys, is recovered after a kill and saves. The
// control lays out a memo of this size for minutes, twice here: the 32-bit program's (whose
// address space sets the most) in code page 1252 at 96 dpi only, the configurations adding
// nothing to what is tried.
void AtTheMostCase(Report& report, const Options& options) {
  const std::string name = "the largest memo";
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  if (sizeof(void*) != 4 || GetACP() != 1252 || dpi != 96) {
    report.Note(name + ": left to the 32-bit program's pass in code page 1252 at 96 dpi");
    return;
  }
  CaseDir dir(options.base, L"large-at-most", options.exe);
  std::string bytes = AsciiMemoFile(kMostMemoUnits);
  if (!dir.WriteDataFile(bytes)) {
    report.Check(false, name + ": test.txt written");
    return;
  }
  // The last unit gives way to a typed one: the memo stays at its most.
  const char last = bytes.back();
  bytes.back() = 'x';
  const LRESULT most = static_cast<LRESULT>(kMostMemoUnits);
  {
    AppProcess app;
    std::string why;
    const ULONGLONG started = GetTickCount64();
    if (!app.Start(dir.Exe(), -1, why, kMostStartMs)) {
      report.Check(false, name + ": starts", why);
      return;
    }
    report.Note(name + ": window shown after " + std::to_string(GetTickCount64() - started) + " ms");
    report.Check(MemoLength(app) == most, name + ": the memo holds the whole text",
                 std::to_string(MemoLength(app)) + " of " + std::to_string(most) + " units");
    const bool inMemo = FocusMemo(app);
    PressKey(VK_END, {VK_CONTROL});
    PressKey(VK_BACK);
    const bool shorter = inMemo && WaitUntil([&] { return MemoLength(app) == most - 1; }, kMostKeyMs);
    TypeText(L"x");
    const bool typed = shorter && WaitUntil([&] { return MemoLength(app) == most; }, kMostKeyMs);
    report.Check(typed, name + ": Backspace and a character at its end");
    // The edit on disk within a second, and half a second more.
    Sleep(Scaled(1500));
    TerminateProcess(app.Process(), 1);
    report.Check(WaitForSingleObject(app.Process(), Scaled(5000)) == WAIT_OBJECT_0,
                 name + ": ended by TerminateProcess");
  }
  AppProcess again;
  std::string why;
  if (!again.Start(dir.Exe(), -1, why, kMostStartMs)) {
    report.Check(false, name + ": starts again", why);
    return;
  }
  report.Check(MemoLength(again) == most, name + ": the recovered memo holds the whole text",
               std::to_string(MemoLength(again)) + " of " + std::to_string(most) + " units");
  CloseAndCheck(report, again, dir, CloseBy::WmClose, name, bytes);
  // The Backspace took a character test.txt held, which the killed run could still have undone:
  // test.txt as it was is kept as one backup before the save.
  const std::vector<std::wstring> backups = dir.Files(L"test.txt.*.bak");
  const std::optional<std::string> kept =
      backups.size() == 1 ? ReadFileBytes(dir.Path() + L"\\" + backups.front()) : std::nullopt;
  bytes.back() = last;
  report.Check(kept && *kept == bytes, name + ": test.txt as it was kept as one backup",
               std::to_string(backups.size()) + " backups");
}

// A file past the most the memo holds opens as the Linux program opens one past its limit: the
// memo keeps the text it starts with, and at the close the file is kept whole as a backup before
// the memo's text is saved. The file is decoded and refused, never shown: seconds, not minutes.
void PastTheMostCase(Report& report, const Options& options) {
  const std::string name = "a memo one unit past the most the memo holds";
  CaseDir dir(options.base, L"large-past-most", options.exe);
  const std::string before = AsciiMemoFile(kMostMemoUnits + 1);
  if (!dir.WriteDataFile(before)) {
    report.Check(false, name + ": test.txt written");
    return;
  }
  AppProcess app;
  std::string why;
  if (!app.Start(dir.Exe(), -1, why, kStartMs)) {
    report.Check(false, name + ": starts", why);
    return;
  }
  const std::wstring shown = WindowText(app.Windows().memo);
  report.Check(shown.size() < 100, name + ": the memo keeps the text it starts with",
               std::to_string(shown.size()) + " units shown");
  CloseAndCheck(report, app, dir, CloseBy::WmClose, name, "\xEF\xBB\xBF" + Utf8(shown));
  const std::vector<std::wstring> backups = dir.Files(L"test.txt.*.bak");
  const bool one = backups.size() == 1;
  report.Check(one, name + ": one backup", std::to_string(backups.size()) + " backups");
  if (one) {
    const std::optional<std::string> kept = ReadFileBytes(dir.Path() + L"\\" + backups.front());
    report.Check(
        kept && *kept == before, name + ": the backup holds the file's bytes",
        kept ? std::to_string(kept->size()) + " of " + std::to_string(before.size()) + " bytes" : "unreadable");
  }
}

}  // namespace

void LargeMemoCases(Report& report, const Options& options) {
  const UINT acp = GetACP();
  enum class Form { Utf8Mark, Utf16LeMark, CodePage };
  struct Row {
    const char* name;
    UINT codePage;  // 0: every code page
    Form form;
    const wchar_t* piece;  // repeated to make each line
    const wchar_t* rare;   // once at the end of each line
  };
  const Row rows[] = {
      // U+00E9 two bytes in UTF-8, U+3042 three, U+1F600 four (a surrogate pair in the memo).
      {"UTF-8 with mark", 0, Form::Utf8Mark, L"caf\u00E9 abc", L"\u3042\U0001F600"},
      {"UTF-16 LE with mark", 0, Form::Utf16LeMark, L"caf\u00E9 abc", L"\u3042\U0001F600"},
      {"code page 1252", 1252, Form::CodePage, L"caf\u00E9 abc", L"\u20AC"},
      // U+FF71 one byte; U+30BD and U+8868 two, whose second byte is '\\'.
      {"code page 932", 932, Form::CodePage, L"cafe abc", L"\uFF71\u30BD\u8868"},
  };
  int index = 0;
  for (const Row& row : rows) {
    if (row.codePage != 0 && row.codePage != acp) continue;
    const std::string name = std::string("large memo, ") + row.name;
    const std::wstring text = LargeText(row.piece, row.rare, row.form == Form::Utf16LeMark ? 2 : 1);
    std::string before;
    std::string typed;
    switch (row.form) {
      case Form::Utf8Mark:
        before = "\xEF\xBB\xBF" + Encode(text, CP_UTF8);
        typed = "x";
        break;
      case Form::Utf16LeMark:
        before = "\xFF\xFE" + Utf16Le(text);
        typed = std::string("x\0", 2);
        break;
      case Form::CodePage:
        before = Encode(text, acp);
        typed = "x";
        break;
    }
    CaseDir dir(options.base, L"large" + std::to_wstring(index++), options.exe);
    if (!dir.WriteDataFile(before)) {
      report.Check(false, name + ": test.txt written");
      continue;
    }
    report.Note(name + ": " + std::to_string(before.size()) + " bytes, " + std::to_string(text.size()) +
                " UTF-16 units");
    AppProcess app;
    std::string why;
    const ULONGLONG started = GetTickCount64();
    if (!app.Start(dir.Exe(), -1, why, kStartMs)) {
      report.Check(false, name + ": starts", why);
      continue;
    }
    report.Note(name + ": window shown after " + std::to_string(GetTickCount64() - started) + " ms");
    const LRESULT length = MemoLength(app);
    report.Check(length == static_cast<LRESULT>(text.size()), name + ": the memo holds the whole text",
                 std::to_string(length) + " of " + std::to_string(text.size()) + " units");
    // The memo's text compared with the file's is left to the save below: reading 40 MB back
    // through WM_GETTEXT would test Wine's message marshalling more than the program.
    const bool inMemo = FocusMemo(app);
    PressKey(VK_END, {VK_CONTROL});
    TypeText(L"x");
    const bool grew = inMemo && WaitUntil([&] { return MemoLength(app) == length + 1; }, 10000);
    report.Check(grew, name + ": a character typed at its end");
    CloseAndCheck(report, app, dir, CloseBy::WmClose, name, before + typed);
    report.Check(dir.Files(L"test.txt.*.bak").empty(), name + ": no backup");
  }
  // A memo over 1 MiB, whose recovery file builds on test.txt's bytes, ended by force in its close.
  std::string large;
  while (large.size() < (2u << 20)) large += "A line of the memo, as long as a line of notes tends to be.\r\n";
  KilledInTheCloseCases(report, options, large, "a memo over 1 MiB", {0, 20, 60, 150});
  AtTheMostCase(report, options);
  PastTheMostCase(report, options);
}

}  // namespace noruteka::wine_test
