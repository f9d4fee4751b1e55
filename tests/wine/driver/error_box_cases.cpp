// The error box of a failed start-up: the text rule, the caption from the executable's name, the error icon, one OK.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "app_process.h"
#include "case_dir.h"
#include "cases.h"
#include "input.h"

namespace noruteka::wine_test {
namespace {

// State shared with FindBox through EnumWindows' LPARAM: the process to match, the dialog found
// for it, and whether its main form appeared.
struct BoxSearch {
  DWORD pid;
  HWND box = nullptr;
  bool form = false;  // a main window of the program was seen
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<BoxSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Other processes' windows and hidden windows are passed over. TRUE keeps the enumeration going
  // over every top-level window, so box ends as the last visible dialog (class #32770) of the
  // process.
  if (pid != search->pid || !IsWindowVisible(hwnd)) return TRUE;
  const std::wstring kind = ClassName(hwnd);
  if (kind == L"#32770") search->box = hwnd;
  // Never cleared between polls, so a form seen at any poll stays recorded.
  if (kind == L"NorutekaForm") search->form = true;
  return TRUE;
}

// The pixels of a rectangle of the screen, 32 bits each.
std::vector<std::uint32_t> ScreenPixels(HDC source, int x, int y, int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 of bits is the rectangle's top row, in the
  // same order as pixels.
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  // If the section cannot be made, the result stays all zero at the requested size.
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // BitBlt's writes into the section's memory must be complete before they are read.
    GdiFlush();
    const auto* data = static_cast<const std::uint32_t*>(bits);
    // The top byte is masked off, so only the three colour bytes take part in comparisons.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[i] & 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Whether the icon control shows the system's icon: the control as it is on the screen against
// that icon drawn here on the control's own background (icon handles do not cross processes
// under Wine, so the pictures are compared).
bool ShowsSystemIcon(HWND control, LPCWSTR systemIcon) {
  RECT rect{};
  GetWindowRect(control, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  const std::vector<std::uint32_t> shown = ScreenPixels(screen, rect.left, rect.top, width, height);
  // The control's top-left pixel is taken as its background. The reference is filled with it, so
  // the icon's transparent parts match the control.
  const COLORREF background = GetPixel(screen, rect.left, rect.top);
  ReleaseDC(nullptr, screen);

  HDC screenDc = GetDC(nullptr);
  HDC canvas = CreateCompatibleDC(screenDc);
  HBITMAP bitmap = CreateCompatibleBitmap(screenDc, width, height);
  HGDIOBJ old = SelectObject(canvas, bitmap);
  HBRUSH brush = CreateSolidBrush(background);
  const RECT all{0, 0, width, height};
  FillRect(canvas, &all, brush);
  DeleteObject(brush);
  // The system icon is stretched to the control's full size, whatever that is.
  DrawIconEx(canvas, 0, 0, LoadIconW(nullptr, systemIcon), width, height, 0, nullptr, DI_NORMAL);
  // The canvas goes through the same ScreenPixels conversion as the screen copy, so both vectors
  // have one format and size.
  const std::vector<std::uint32_t> drawn = ScreenPixels(canvas, 0, 0, width, height);
  SelectObject(canvas, old);
  DeleteObject(bitmap);
  DeleteDC(canvas);
  ReleaseDC(nullptr, screenDc);
  // A single differing pixel makes the answer false.
  return shown == drawn;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
  return TRUE;
}

}  // namespace

void ErrorBoxCases(Report& report, const Options& options) {
  struct Row {
    const wchar_t* exeName;  // the name decides the caption
    const wchar_t* error;    // the probe's argument
    std::wstring caption;
    std::wstring text;
  };
  const Row rows[] = {
      {L"DAILY.NOTES.EXE", L"exception", L"Daily", L"The stored layout cannot be read."},
      {L"sched2.exe", L"other", L"sched2", L""},
  };
  // Numbers the case directories errorbox0, errorbox1, and so on.
  int index = 0;
  for (const Row& row : rows) {
    const std::string name = "error box of " + Narrow(row.exeName);
    CaseDir dir(options.base, L"errorbox" + std::to_wstring(index++), options.exe);
    // CaseDir has put the program there as noruteka.exe. The probe is copied beside it under the
    // row's name, and the caption check depends on that name.
    const std::wstring exe = dir.Path() + L"\\" + row.exeName;
    if (!CopyFileW(options.errorProbe.c_str(), exe.c_str(), FALSE)) {
      report.Check(false, name + ": the probe program is there", Narrow(options.errorProbe));
      continue;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The path is quoted and the row's error word follows as the one argument.
    std::wstring commandLine = L"\"" + exe + L"\" " + row.error;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.Path().c_str(),
                        &startup, &process)) {
      report.Check(false, name + ": starts", std::to_string(GetLastError()));
      continue;
    }
    // Only the process ID is set here; box starts empty and form starts false.
    BoxSearch search{process.dwProcessId};
    WaitUntil(
        [&] {
          // Cleared before each pass, so only a dialog visible in this pass counts.
          search.box = nullptr;
          EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
          return search.box != nullptr;
        },
        15000);
    report.Check(search.box != nullptr, name + ": shown");
    if (search.box != nullptr) {
      std::vector<HWND> children;
      EnumChildWindows(search.box, &CollectChild, reinterpret_cast<LPARAM>(&children));
      std::vector<std::wstring> buttons;
      std::wstring text;
      HWND iconControl = nullptr;
      for (HWND child : children) {
        const std::wstring kind = ClassName(child);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
          buttons.push_back(WindowText(child));
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
          // SS_TYPEMASK isolates the static's type. An icon static is the icon; among the other
          // statics, only the one with control ID 0xFFFF is read as the message.
          if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            iconControl = child;
          } else if (GetDlgCtrlID(child) == 0xFFFF) {
            text = WindowText(child);
          }
        }
      }
      report.Check(WindowText(search.box) == row.caption, name + ": caption by the title rule",
                   Narrow(WindowText(search.box)));
      std::string quoted(1, '"');  // (built by appending: GCC 12 warns wrongly on "\"" + ...)
      quoted += Narrow(text);
      quoted += '"';
      report.Check(text == row.text, name + ": text by the full-stop rule", quoted);
      // The box may still be painting: give the icon a moment to appear.
      const bool errorIcon = iconControl != nullptr &&
                             WaitUntil([&] { return ShowsSystemIcon(iconControl, IDI_HAND); }, 3000) &&
                             !ShowsSystemIcon(iconControl, IDI_EXCLAMATION);
      report.Check(errorIcon, name + ": the error icon");
      // Exactly one button, and its text is "OK".
      report.Check(buttons.size() == 1 && buttons.front() == L"OK", name + ": one OK button",
                   std::to_string(buttons.size()) + " buttons");
      report.Check(!search.form, name + ": no window was shown");
      BringToFront(search.box);
      // Enter dismisses the box, after which the probe is expected to exit.
      PressKey(VK_RETURN);
    }
    DWORD code = STILL_ACTIVE;
    // If the wait runs out, the probe is ended with 99 and code stays STILL_ACTIVE, which the
    // report calls killed.
    if (WaitForSingleObject(process.hProcess, Scaled(15000)) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    } else {
      TerminateProcess(process.hProcess, 99);
    }
    report.Check(code == 0, name + ": exit code 0 once dismissed",
                 code == STILL_ACTIVE ? "still running (killed)" : std::to_string(code));
    // ReadDataFile gives nothing when test.txt is absent, so any data file the probe wrote fails
    // this check.
    report.Check(!dir.ReadDataFile(), name + ": no data file written");
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
}

}  // namespace noruteka::wine_test
