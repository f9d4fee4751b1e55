// The groups of cases the driver runs, each starting fresh copies of the program.
#pragma once

#include <initializer_list>
#include <string>

#include "report.h"

namespace noruteka::wine_test {

struct Options {
  std::wstring exe;             // the noruteka.exe under test
  std::wstring base;            // the work directory; each case gets a directory below it
  std::wstring screenshot;      // where the window case saves its picture (none when empty)
  std::wstring errorProbe;      // noruteka_error_probe.exe beside it
  std::wstring only;            // run this group alone (window, close, bytes, refill, refusals, show, long, large,
                                // session, errorbox, place, recovery, filesystem)
  std::wstring readOnlyFolder;  // a folder nobody may write, holding noruteka.exe and a test.txt (none when empty)
};

// The window: layout at three sizes, the calendar's months, one taskbar entry, focus and keys.
void WindowCase(Report& report, const Options& options);
// The layout with a screen of 120 dpi (run instead of everything else at that resolution).
void Dpi120Case(Report& report, const Options& options);
// Every close path, and "削除" by Space and Enter, and undone by Ctrl+Z in the memo.
void ClosePathCases(Report& report, const Options& options);
// The data file's bytes before and after one run, in the run's code page.
void ByteCases(Report& report, const Options& options);
// "削除" clicked, the memo typed into again, and closed: the new text in the file's own encoding.
void RefillCases(Report& report, const Options& options);
// A memo of more than 20 MB, loaded and saved byte for byte.
void LargeMemoCases(Report& report, const Options& options);
// Saves the system refuses: the file stays as it was.
void RefusalCases(Report& report, const Options& options);
// The launcher's show codes.
void ShowCases(Report& report, const Options& options);
// A line far beyond the edit control's default limit.
void LongTextCase(Report& report, const Options& options);
// The end of the session, cancelled and for real.
void SessionCases(Report& report, const Options& options);
// A start-up that fails: the error box (a test program with the shipped start-up sequence).
void ErrorBoxCases(Report& report, const Options& options);
// Where the memo lives: beside the program, or in %LOCALAPPDATA%\noruteka when the program's folder is read-only.
void PlaceCases(Report& report, const Options& options);
// The program ended by force after typing, then started again: the text is back.
void RecoveryCases(Report& report, const Options& options);
// The program ended by force at each of the given moments into its close, after a key: the next
// start and close keep the key and leave nothing beside test.txt.
void KilledInTheCloseCases(Report& report, const Options& options, const std::string& memo, const char* label,
                           std::initializer_list<unsigned> delaysMs);
// Storage's file system on Windows itself: the promises every system keeps, hidden names, held lock files.
void FileSystemCases(Report& report, const Options& options);

}  // namespace noruteka::wine_test
