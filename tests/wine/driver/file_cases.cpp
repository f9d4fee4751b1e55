// The data file's cases: byte tables per code page, refills after "削除", refused saves, and a very long line.
#include <optional>
#include <string>

#include <windows.h>

#include "app_process.h"
#include "case_dir.h"
#include "case_steps.h"
#include "cases.h"
#include "input.h"

namespace noruteka::wine_test {

void ByteCases(Report& report, const Options& options) {
  // The system's ANSI code page decides which code-page rows run.
  const UINT acp = GetACP();
  const std::string memo1 = "Memo1\r\n";
  // The length of 14 is given explicitly because the literal holds NUL bytes, and without it the
  // string would end at the first NUL.
  const std::string memo1Utf16 = std::string(
      "M\0e\0m\0o\0"
      "1\0\r\0\n\0",
      14);
  struct Row {
    const char* name;
    UINT codePage;                      // 0: every code page
    std::optional<std::string> before;  // nothing: no test.txt
    std::wstring typed;
    std::optional<std::string> after;  // nothing: not compared
    bool backup;
  };
  // Worked rows: "a\nb" is saved as "a\r\nb". An odd UTF-16 LE length of 5 loses its last byte and
  // saves 4, with the 5 kept in a backup. Under 1252, é becomes E9, the euro sign becomes 80, and
  // あ, which has no byte there, becomes "?".
  const Row rows[] = {
      {"no data file", 0, std::nullopt, L"", memo1, false},
      {"empty file", 0, std::string(), L"", std::string(), false},
      {"UTF-8 mark only", 0, std::string("\xEF\xBB\xBF"), L"", std::string("\xEF\xBB\xBF"), false},
      {"LF only", 0, std::string("a\nb"), L"", std::string("a\r\nb"), false},
      {"CR only", 0, std::string("a\rb\r"), L"", std::string("a\r\nb\r\n"), false},
      {"LF CR", 0, std::string("a\n\rb"), L"", std::string("a\r\n\r\nb"), false},
      {"UTF-16 LE", 0,
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10),
       L"",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10),
       false},
      {"UTF-16 BE", 0, std::string("\xFE\xFF\0a", 4), L"", std::string("\xFE\xFF\0a", 4), false},
      {"UTF-16 LE odd length", 0,
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       L"",
       std::string("\xFF\xFE"
                   "a\0",
                   4),
       true},
      {"UTF-16 LE one byte", 0,
       std::string("\xFF\xFE"
                   "a"),
       L"", std::string("\xFF\xFE") + memo1Utf16, true},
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
    // Rows for another code page are skipped before index grows, so directory numbers count only
    // the rows that run.
    if (row.codePage != 0 && row.codePage != acp) continue;
    const std::string name = std::string("bytes: ") + row.name;
    CaseDir dir(options.base, L"bytes" + std::to_wstring(index++), options.exe);
    // An empty before writes nothing, so the program starts with no test.txt.
    if (row.before) dir.WriteDataFile(*row.before);
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), -1, why)) {
      report.Check(false, name + ": starts", why);
      continue;
    }
    // Rows with nothing to type close the program untouched, which checks what a load and save
    // alone do to the bytes.
    if (!row.typed.empty()) report.Check(TypeIntoMemo(app, row.typed), name + ": typed into the memo");
    CloseAndCheck(report, app, dir, CloseBy::WmClose, name, row.after);
    const auto backups = dir.Files(L"test.txt.*.bak");
    // True when a backup exists exactly where the row expects one.
    report.Check(backups.empty() != row.backup, name + (row.backup ? ": old bytes kept as a backup" : ": no backup"),
                 std::to_string(backups.size()) + " backups");
    // The backup's bytes are compared only when exactly one backup exists and the row had old
    // bytes to keep.
    if (row.backup && backups.size() == 1 && row.before) {
      // An unreadable backup is compared as the text "(unreadable)", so it fails and shows up in
      // the report.
      const std::string kept = ReadFileBytes(dir.Path() + L"\\" + backups.front()).value_or("(unreadable)");
      report.Check(kept == *row.before, name + ": the backup holds the old bytes", Hex(kept));
    }
  }
}

void RefillCases(Report& report, const Options& options) {
  const UINT acp = GetACP();
  struct Row {
    const char* name;
    UINT codePage;  // 0: every code page
    std::string before;
    std::wstring typed;  // after "削除" emptied the memo
    std::string after;
  };
  // UTF-16 LE stores U+3042 as 42 30 and BE stores it as 30 42; each row's after has just the mark
  // and the new text, since "削除" emptied the old.
  const Row rows[] = {
      {"UTF-8 with mark", 0, "\xEF\xBB\xBFold\r\ntext", L"new \u3042", "\xEF\xBB\xBFnew \xE3\x81\x82"},
      {"UTF-16 LE", 0, std::string("\xFF\xFEo\0l\0d\0", 8), L"n\u3042", std::string("\xFF\xFEn\0\x42\x30", 6)},
      {"UTF-16 BE", 0, std::string("\xFE\xFF\0o\0l\0d", 8), L"n\u3042", std::string("\xFE\xFF\0n\x30\x42", 6)},
      {"no mark", 0, "old\r\ntext\r\n", L"new", "new"},
      // Longer than what was emptied, and than the edit control's first buffer.
      {"no mark, a longer text", 0, "old", std::wstring(300, L'n'), std::string(300, 'n')},
      {"code page 932", 932, "\x82\xA0old", L"\u3044\uFF71", "\x82\xA2\xB1"},
      {"code page 1252", 1252, "\xE9old", L"\u00E9\u20AC", "\xE9\x80"},
  };
  int index = 0;
  for (const Row& row : rows) {
    if (row.codePage != 0 && row.codePage != acp) continue;
    const std::string name = std::string("emptied and refilled, ") + row.name;
    CaseDir dir(options.base, L"refill" + std::to_wstring(index++), options.exe);
    dir.WriteDataFile(row.before);
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), -1, why)) {
      report.Check(false, name + ": starts", why);
      continue;
    }
    const AppWindows& w = app.Windows();
    BringToFront(w.form);
    // button1 is "削除", the button FocusMemo tabs from.
    ClickCentre(w.button1);
    const bool emptied = WaitUntil([&] { return WindowText(w.memo).empty(); });
    report.Check(emptied, name + ": a click on \"削除\" empties the memo", Narrow(WindowText(w.memo)));
    // The && skips typing when the memo was not emptied, so the check fails without keys going
    // into a full memo.
    report.Check(emptied && TypeIntoMemo(app, row.typed), name + ": typed into the emptied memo",
                 Narrow(WindowText(w.memo)));
    // CloseButton clicks button2, so each refill is saved through the Close button.
    CloseAndCheck(report, app, dir, CloseBy::CloseButton, name, row.after);
  }
}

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
    // test.txt is made a directory instead of a file; every other row starts from the bytes
    // "keep\r\n".
    if (row.kind == Kind::Directory) {
      CreateDirectoryW(dir.DataFile().c_str(), nullptr);
    } else {
      dir.WriteDataFile(before);
    }
    if (row.kind == Kind::Attribute) {
      SetFileAttributesW(dir.DataFile().c_str(), row.attributes);
      const DWORD now = GetFileAttributesW(dir.DataFile().c_str());
      // Where the file system drops the attribute, the case is noted and no program runs.
      if (now == INVALID_FILE_ATTRIBUTES || !(now & row.attributes)) {
        report.Note(name + ": skipped, this file system does not keep the attribute");
        continue;
      }
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    // Write access with read sharing only: other openings may read test.txt but not write it while
    // this handle is open.
    if (row.kind == Kind::HeldOpen) {
      held = CreateFileW(dir.DataFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    AppProcess app;
    std::string why;
    if (!app.Start(dir.Exe(), -1, why)) {
      report.Check(false, name + ": starts", why);
    } else {
      // Only attribute rows expect the file loaded; a held or directory test.txt leaves the memo
      // at its default "Memo1\r\n".
      const bool loads = row.kind == Kind::Attribute;
      const std::wstring shown = WindowText(app.Windows().memo);
      report.Check(shown == (loads ? L"keep\r\n" : L"Memo1\r\n"),
                   name + ": the memo shows " + (loads ? "the file" : "\"Memo1\""), Narrow(shown));
      const bool typed = TypeIntoMemo(app, L"changed");
      report.Check(typed, name + ": typed into the memo");
      // Bytes are not compared here; the check below runs once the handle is closed and the
      // attribute cleared.
      CloseAndCheck(report, app, dir, CloseBy::WmClose, name, std::nullopt);
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (row.kind == Kind::Directory) {
      const DWORD now = GetFileAttributesW(dir.DataFile().c_str());
      report.Check(now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY),
                   name + ": the directory is still there");
    } else {
      // The attribute is cleared only after the program has ended; the bytes must still be exactly
      // "keep\r\n".
      SetFileAttributesW(dir.DataFile().c_str(), FILE_ATTRIBUTE_NORMAL);
      const std::optional<std::string> after = dir.ReadDataFile();
      report.Check(after == before, name + ": the file is untouched", after ? Hex(*after) : "no file");
    }
  }
}

// A text far beyond the edit control's default limit of 32,767 characters, on one line.
void LongTextCase(Report& report, const Options& options) {
  CaseDir dir(options.base, L"long", options.exe);
  // 40,000 characters, above the 32,767 limit, with no line break.
  const std::string line(40000, 'a');
  dir.WriteDataFile(line);
  AppProcess app;
  std::string why;
  if (!app.Start(dir.Exe(), -1, why)) {
    report.Check(false, "long line: starts", why);
    return;
  }
  // One line means the memo does not wrap the 40,000 characters.
  const LRESULT lines = SendMessageW(app.Windows().memo, EM_GETLINECOUNT, 0, 0);
  report.Check(lines == 1, "long line: not wrapped (one line in the memo)", std::to_string(lines) + " lines");
  report.Check(TypeIntoMemo(app, L"x"), "long line: typing goes on past 32,767 characters");
  // TypeIntoMemo types at the end of the text, so the saved file must be the whole line followed
  // by "x".
  CloseAndCheck(report, app, dir, CloseBy::WmClose, "long line", line + "x");
}

}  // namespace noruteka::wine_test
