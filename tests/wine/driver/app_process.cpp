// Starting the program, finding its controls, and reading what only its own process can answer.
#include "app_process.h"

#include <cwchar>

#include <commctrl.h>

namespace noruteka::wine_test {
namespace {

// The pid to match, and the first matching window once one is found.
struct Search {
  DWORD pid;
  HWND found = nullptr;
};

// The first visible top-level window of the process whose class is NorutekaForm is taken;
// returning FALSE ends EnumWindows early.
BOOL CALLBACK FindForm(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == search->pid && ClassName(hwnd) == L"NorutekaForm" && IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// EnumChildWindows also reaches grandchildren, so the buttons inside the panels are collected too.
BOOL CALLBACK CollectChild(HWND hwnd, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
  return TRUE;
}

struct TopLevelCount {
  DWORD pid;
  int count = 0;
};

// Skips windows of other processes, hidden windows, owned windows and tool windows, and counts the
// rest.
BOOL CALLBACK CountTaskbarWindow(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<TopLevelCount*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || !IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER) != nullptr) return TRUE;
  if (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
  ++search->count;
  return TRUE;
}

}  // namespace

// The scale is read once, on the first call. A length of 0 means the variable is unset, and 16 or
// more means it did not fit the buffer. Text that is not a number parses to 0, which fails the 1
// to 1000 range just as larger values do, so both give 1. With 10, 3000 ms becomes 30000.
DWORD Scaled(DWORD ms) noexcept {
  static const DWORD scale = [] {
    wchar_t value[16];
    const DWORD length = GetEnvironmentVariableW(L"NORUTEKA_WINE_TIME_SCALE", value, 16);
    const long factor = length > 0 && length < 16 ? std::wcstol(value, nullptr, 10) : 1;
    return factor >= 1 && factor <= 1000 ? static_cast<DWORD>(factor) : DWORD{1};
  }();
  return ms * scale;
}

// WM_GETTEXTLENGTH leaves out the terminator, so the buffer gets one more unit, and the count
// WM_GETTEXT returns trims it to the text actually copied.
std::wstring WindowText(HWND hwnd) {
  const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::wstring ClassName(HWND hwnd) {
  wchar_t name[256];
  const int length = GetClassNameW(hwnd, name, 256);
  // When GetClassNameW fails it returns 0, and the result is an empty string.
  return std::wstring(name, length > 0 ? length : 0);
}

// GetWindowRect gives screen coordinates; mapping both corners as two POINTs makes them relative
// to the parent's client area.
RECT RectInParent(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT ClientRect(HWND hwnd) {
  RECT rect{};
  GetClientRect(hwnd, &rect);
  return rect;
}

// AdjustWindowRectEx grows the wanted client rectangle by the window's own frame styles, with no
// menu, and the difference of its edges is the outer size to set.
void SetClientSize(HWND form, int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(form, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(form, GWL_EXSTYLE)));
  // SWP_NOCOPYBITS: moved controls are repainted whole.
  SetWindowPos(form, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

// A process still running is killed with exit code 99, then waited for up to 5 seconds; both
// handles from CreateProcessW are closed.
AppProcess::~AppProcess() {
  if (info_.hProcess != nullptr) {
    if (Running()) {
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
}

// A negative showCode leaves the show state to the system. The exe path is quoted on the command
// line so spaces in it survive, no handles are inherited, and the working directory is the exe's
// folder.
bool AppProcess::Start(const std::wstring& exe, int showCode, std::string& why, DWORD timeoutMs) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (showCode >= 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCode);
  }
  std::wstring directory = exe.substr(0, exe.find_last_of(L'\\'));
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                      &info_)) {
    why = "CreateProcess failed, error " + std::to_string(GetLastError());
    return false;
  }
  // WaitForInputIdle and the window search share one scaled limit, measured from here.
  const ULONGLONG started = GetTickCount64();
  const DWORD limit = Scaled(timeoutMs);
  WaitForInputIdle(info_.hProcess, limit);
  const ULONGLONG waited = GetTickCount64() - started;
  // WaitUntil scales what it is given, so it is given the rest of the limit unscaled.
  const DWORD rest = waited < limit ? static_cast<DWORD>((limit - waited) / Scaled(1)) : 0;
  // FindWindows is polled until every control is found; on failure why tells whether the process
  // has already ended.
  if (!WaitUntil([&] { return FindWindows(); }, rest)) {
    why = Running() ? "no visible main window with all its controls" : "the program ended at start";
    return false;
  }
  return true;
}

// Controls are recognised by class and caption, and panels by which of those controls they hold;
// windows_ changes only when the set is complete, so a partial result is never stored.
bool AppProcess::FindWindows() {
  Search search{info_.dwProcessId};
  EnumWindows(&FindForm, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return false;
  AppWindows windows;
  windows.form = search.found;
  std::vector<HWND> children;
  EnumChildWindows(search.found, &CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    const std::wstring kind = ClassName(child);
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
      const std::wstring caption = WindowText(child);
      // This is the same caption the header gives for button1.
      if (caption == L"\u524A\u9664") windows.button1 = child;
      if (caption == L"Close") windows.button2 = child;
    } else if (_wcsicmp(kind.c_str(), L"Edit") == 0) {
      windows.memo = child;
    } else if (kind == MONTHCAL_CLASSW) {
      windows.calendar = child;
    }
  }
  // A second pass, because a panel is told apart by its button1 or calendar, which must be known
  // first; only panels directly under the form count.
  for (HWND child : children) {
    if (ClassName(child) != L"NorutekaPanel" || GetParent(child) != search.found) continue;
    if (windows.button1 && GetParent(windows.button1) == child) windows.panel1 = child;
    if (windows.calendar && GetParent(windows.calendar) == child) windows.panel2 = child;
  }
  if (!windows.Complete()) return false;
  windows_ = windows;
  return true;
}

// This reads the focus of a thread in another process; nullptr comes back when the call fails or
// the thread has no focus window.
HWND AppProcess::Focus() const {
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  if (!GetGUIThreadInfo(info_.dwThreadId, &thread)) return nullptr;
  return thread.hwndFocus;
}

// A zero wait that times out means the process is still running; before a successful Start there
// is no handle, so the answer is false.
bool AppProcess::Running() const {
  return info_.hProcess != nullptr && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

// After a timeout the process is killed and STILL_ACTIVE is returned. STILL_ACTIVE is also what
// remains if GetExitCodeProcess fails, because code starts with it.
DWORD AppProcess::WaitExit(DWORD timeoutMs) {
  if (WaitForSingleObject(info_.hProcess, Scaled(timeoutMs)) != WAIT_OBJECT_0) {
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 5000);
    return STILL_ACTIVE;
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

int AppProcess::TaskbarWindows() const {
  TopLevelCount search{info_.dwProcessId};
  EnumWindows(&CountTaskbarWindow, reinterpret_cast<LPARAM>(&search));
  return search.count;
}

// The message returns the count of months; the range it writes into the remote buffer is never
// read back, and the buffer is freed right away. The result is -1 if the allocation fails.
int AppProcess::VisibleMonths() const {
  // The control writes the range into the pointer it is given: memory of its own process.
  void* remote =
      VirtualAllocEx(info_.hProcess, nullptr, 2 * sizeof(SYSTEMTIME), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) return -1;
  const LRESULT months =
      SendMessageW(windows_.calendar, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(remote));
  VirtualFreeEx(info_.hProcess, remote, 0, MEM_RELEASE);
  return static_cast<int>(months);
}

}  // namespace noruteka::wine_test
