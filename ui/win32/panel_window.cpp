// The panels: child windows of our own class that paint the face colour and a raised one-pixel bevel.
#include <windows.h>

#include "base/errors.h"
#include "ui/native.h"
#include "ui/win32/peer.h"

namespace noruteka::win32 {
namespace {

constexpr wchar_t kPanelClass[] = L"NorutekaPanel";

void RegisterPanelClassOnce() {
  static const bool done = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;  // the bevel follows every size
    windowClass.lpfnWndProc = &Peer::OwnClassProc;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPanelClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)done;
}

class PanelWindow final : public PeerWindow<native::Panel> {
public:
  PanelWindow(HWND parent, native::ControlEvents& events) : PeerWindow(events) {
    RegisterPanelClassOnce();
    HWND hwnd = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0,
                                0, parent, nullptr, Instance(), static_cast<Peer*>(this));
    if (hwnd == nullptr) throw Exception(u"Cannot create a panel");
  }

private:
  LRESULT OwnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
      case WM_PAINT: Paint(); return 0;
      case WM_CTLCOLORBTN: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      default: return Peer::OwnMessage(message, wParam, lParam);
    }
  }

  void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Hwnd(), &paint);
    RECT client{};
    GetClientRect(Hwnd(), &client);
    const int w = client.right;
    const int h = client.bottom;
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (w > 0 && h > 0) {
      // Light along the top and the left, dark along the right and the bottom; the dark edge
      // takes the top-right and bottom-left corners.
      const RECT top{0, 0, w - 1, 1};
      const RECT left{0, 0, 1, h - 1};
      const RECT right{w - 1, 0, w, h};
      const RECT bottom{0, h - 1, w, h};
      FillRect(dc, &top, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      FillRect(dc, &left, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      FillRect(dc, &right, GetSysColorBrush(COLOR_BTNSHADOW));
      FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    EndPaint(Hwnd(), &paint);
  }
};

}  // namespace
}  // namespace noruteka::win32

namespace noruteka::native {

std::unique_ptr<Panel> CreatePanel(Window& parent, ControlEvents& events) {
  return std::make_unique<win32::PanelWindow>(win32::HwndOf(parent), events);
}

}  // namespace noruteka::native
