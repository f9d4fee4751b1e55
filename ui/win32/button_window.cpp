// The push buttons: standard BUTTON controls, drawn as the default button while they hold the focus.
#include <windows.h>

#include "base/errors.h"
#include "ui/native.h"
#include "ui/win32/peer.h"
#include "ui/win32/win32_text.h"

namespace noruteka::win32 {
namespace {

class ButtonWindow final : public PeerWindow<native::Button> {
public:
  ButtonWindow(HWND parent, native::ControlEvents& events) : PeerWindow(events) {
    InitCommonControlsOnce();
    HWND hwnd = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, parent, nullptr,
                                Instance(), nullptr);
    if (hwnd == nullptr) throw Exception(u"Cannot create a button");
    Attach(hwnd, true);
  }

  void SetCaption(const UnicodeString& caption) override {
    std::wstring text = WideFromUnicode(caption);
    SetWindowTextW(Hwnd(), text.c_str());
  }

  // A mouse click (the keyboard's presses are the portable side's, see the message loop).
  void Command(WORD code) noexcept override {
    if (code == BN_CLICKED) Events().NativeClick();
  }

private:
  LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SETFOCUS: SendMessageW(Hwnd(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE); break;
      case WM_KILLFOCUS: SendMessageW(Hwnd(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE); break;
      default: break;
    }
    return Peer::ControlMessage(message, wParam, lParam);
  }
};

}  // namespace
}  // namespace noruteka::win32

namespace noruteka::native {

std::unique_ptr<Button> CreateButton(Window& parent, ControlEvents& events) {
  return std::make_unique<win32::ButtonWindow>(win32::HwndOf(parent), events);
}

}  // namespace noruteka::native
