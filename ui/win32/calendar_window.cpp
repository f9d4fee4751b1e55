// The month calendar: the common controls' MONTHCAL, never smaller than one month and never holding the focus.
#include <algorithm>

#include <windows.h>
#include <commctrl.h>

#include "base/errors.h"
#include "ui/native.h"
#include "ui/win32/peer.h"

namespace noruteka::win32 {
namespace {

class CalendarWindow final : public PeerWindow<native::MonthCalendar> {
public:
  CalendarWindow(HWND parent, native::ControlEvents& events) : PeerWindow(events) {
    InitCommonControlsOnce();
    // Today circled and the today line shown; no week numbers; one selected day.
    HWND hwnd = CreateWindowExW(0, MONTHCAL_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, Instance(),
                                nullptr);
    if (hwnd == nullptr) throw Exception(u"Cannot create the calendar");
    Attach(hwnd, true);
    // The colours the control is given by default; a visual style may draw over them.
    SendMessageW(hwnd, MCM_SETCOLOR, MCSC_BACKGROUND, GetSysColor(COLOR_WINDOW));
    SendMessageW(hwnd, MCM_SETCOLOR, MCSC_TEXT, GetSysColor(COLOR_WINDOWTEXT));
    SendMessageW(hwnd, MCM_SETCOLOR, MCSC_TITLEBK, GetSysColor(COLOR_ACTIVECAPTION));
    SendMessageW(hwnd, MCM_SETCOLOR, MCSC_TITLETEXT, RGB(255, 255, 255));
    SendMessageW(hwnd, MCM_SETCOLOR, MCSC_MONTHBK, RGB(255, 255, 255));
    SendMessageW(hwnd, MCM_SETCOLOR, MCSC_TRAILINGTEXT, GetSysColor(COLOR_INACTIVECAPTIONTEXT));
  }

  void SetBounds(const TRect& bounds) override {
    // Never smaller than one month needs; the panel around it cuts off what does not fit.
    RECT minimum{};
    SendMessageW(Hwnd(), MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&minimum));
    const int width = std::max(bounds.Width(), static_cast<int>(minimum.right - minimum.left));
    const int height = std::max(bounds.Height(), static_cast<int>(minimum.bottom - minimum.top));
    SetWindowPos(Hwnd(), nullptr, bounds.Left, bounds.Top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  }

  void SetFocus() override {}

  void SetDate(int year, int month, int day) override {
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(year);
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(day);
    // A round trip through FILETIME fills in the day of the week.
    FILETIME fileTime{};
    if (SystemTimeToFileTime(&date, &fileTime)) FileTimeToSystemTime(&fileTime, &date);
    SendMessageW(Hwnd(), MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&date));
  }

private:
  LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETFOCUS) {
      // A click would give the calendar the focus: hand it back to where it came from.
      HWND previous = reinterpret_cast<HWND>(wParam);
      if (previous == nullptr || !IsWindow(previous) || previous == Hwnd()) previous = GetAncestor(Hwnd(), GA_ROOT);
      LRESULT result = DefSubclassProc(Hwnd(), message, wParam, lParam);
      ::SetFocus(previous);
      return result;
    }
    return Peer::ControlMessage(message, wParam, lParam);
  }
};

}  // namespace
}  // namespace noruteka::win32

namespace noruteka::native {

std::unique_ptr<MonthCalendar> CreateMonthCalendar(Window& parent, ControlEvents& events) {
  return std::make_unique<win32::CalendarWindow>(win32::HwndOf(parent), events);
}

}  // namespace noruteka::native
