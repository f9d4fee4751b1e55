// The steps the cases share: focus, typing into the memo, closing the program and checking what it left.
#pragma once

#include <optional>
#include <string>

#include <windows.h>

#include "app_process.h"
#include "case_dir.h"
#include "report.h"

namespace noruteka::wine_test {

// Waits (up to 2 s) for the program's focus to be on expected.
bool FocusOn(const AppProcess& app, HWND expected);
// The control name of the window holding the focus, for a report.
std::string FocusName(const AppProcess& app);

// Puts the keyboard focus into the memo the way a user does (Tab, Tab from "削除"); true when it is there.
bool FocusMemo(const AppProcess& app);
// Focuses the memo as FocusMemo does, goes to the end of its text (Ctrl+End) and types text
// there. True when the memo then ends with it.
bool TypeIntoMemo(const AppProcess& app, const std::wstring& text);

enum class CloseBy { CloseButton, WmClose, AltF4, WindowMenu };
const char* CloseName(CloseBy how);
void RequestClose(const AppProcess& app, CloseBy how);

// Closes the program, checks exit code 0 and that no temporary file is left, and compares the
// data file with want (when given).
void CloseAndCheck(Report& report, AppProcess& app, const CaseDir& dir, CloseBy how, const std::string& name,
                   const std::optional<std::string>& want);

}  // namespace noruteka::wine_test
