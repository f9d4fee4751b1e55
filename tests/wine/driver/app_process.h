// One run of noruteka.exe under test: started in its own directory, its window found, its end awaited.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace noruteka::wine_test {

// The controls of the main window as the program created them.
struct AppWindows {
  HWND form = nullptr;
  HWND panel1 = nullptr;   // the bottom bar, holding the buttons
  HWND panel2 = nullptr;   // the top band, holding the calendar
  HWND button1 = nullptr;  // "削除"
  HWND button2 = nullptr;  // "Close"
  HWND memo = nullptr;
  HWND calendar = nullptr;
  bool Complete() const { return form && panel1 && panel2 && button1 && button2 && memo && calendar; }
};

class AppProcess {
public:
  AppProcess() = default;
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;
  // Kills the process if it is still running, so that no test leaves one behind.
  ~AppProcess();

  // Starts exe (with the launcher's show code when showCode >= 0) in its directory, waits for
  // input idle and for its main window to be visible, Scaled(timeoutMs) in all. Returns false (with why)
  // otherwise.
  bool Start(const std::wstring& exe, int showCode, std::string& why, DWORD timeoutMs = 15000);

  const AppWindows& Windows() const noexcept { return windows_; }
  DWORD ThreadId() const noexcept { return info_.dwThreadId; }
  HANDLE Process() const noexcept { return info_.hProcess; }

  // The window that holds the keyboard focus in the program's thread.
  HWND Focus() const;
  // Waits Scaled(timeoutMs) for the process to end; its exit code, or STILL_ACTIVE after that
  // (the process is then killed).
  DWORD WaitExit(DWORD timeoutMs);
  bool Running() const;

  // Number of visible, unowned top-level windows of the process that are not tool windows:
  // what the taskbar and the task switcher list.
  int TaskbarWindows() const;

  // MCM_GETMONTHRANGE(GMR_VISIBLE) through memory in the program's process.
  int VisibleMonths() const;

private:
  bool FindWindows();

  PROCESS_INFORMATION info_{};
  AppWindows windows_;
  bool exited_ = false;
};

// The window's text (crosses processes through WM_GETTEXT).
std::wstring WindowText(HWND hwnd);
std::wstring ClassName(HWND hwnd);
// A child's rectangle relative to its parent's client area.
RECT RectInParent(HWND hwnd);
RECT ClientRect(HWND hwnd);
// Resizes a top-level window so that its client area is width x height.
void SetClientSize(HWND form, int width, int height);

// A wait of ms milliseconds on this machine: ms times NORUTEKA_WINE_TIME_SCALE (a whole number,
// 1 when unset or not a number). An emulated CPU runs everything some ten times slower, the
// program and Wine alike, so the run that emulates one sets it and every limit and pause below
// stretches by the same factor; a native run keeps the limits as written.
DWORD Scaled(DWORD ms) noexcept;

// Polls condition every 20 ms until it holds or Scaled(timeoutMs) passed; its last value.
template <class Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs = 3000) {
  const ULONGLONG end = GetTickCount64() + Scaled(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
}

}  // namespace noruteka::wine_test
