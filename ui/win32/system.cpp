// What the layer asks of the system beyond windows: resolution, the launcher's show request, the error box, today,
// lower case.
#include <string>

#include <windows.h>

#include "ui/native.h"
#include "ui/win32/peer.h"
#include "ui/win32/win32_text.h"

namespace noruteka::native {

int ScreenLogicalDpi() {
  // The manifest declares no DPI awareness, so a system that scales the program reports 96.
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

ShowState LaunchShowState() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  if (startup.dwFlags & STARTF_USESHOWWINDOW) {
    if (startup.wShowWindow == SW_SHOWMAXIMIZED) return ShowState::Maximized;
    if (startup.wShowWindow == SW_SHOWMINNOACTIVE) return ShowState::Minimized;
  }
  return ShowState::Normal;
}

void ShowErrorBox(const UnicodeString& caption, const UnicodeString& text, Form* owner) {
  std::wstring wideCaption = win32::WideFromUnicode(caption);
  std::wstring wideText = win32::WideFromUnicode(text);
  HWND ownerWindow = owner != nullptr ? win32::HwndOf(*owner) : nullptr;
  MessageBoxW(ownerWindow, wideText.c_str(), wideCaption.c_str(), MB_ICONERROR | MB_OK);
}

void LocalToday(int& year, int& month, int& day) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  year = now.wYear;
  month = now.wMonth;
  day = now.wDay;
}

UnicodeString LowerCase(const UnicodeString& text) {
  std::wstring wide = win32::WideFromUnicode(text);
  if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return win32::UnicodeFromWide(wide);
}

}  // namespace noruteka::native
