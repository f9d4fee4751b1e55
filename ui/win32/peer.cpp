// Peer: the link from an HWND to its control, fonts, and the messages every control shares.
#include "ui/win32/peer.h"

#include <commctrl.h>

#include "ui/win32/win32_text.h"

namespace noruteka::win32 {
namespace {

constexpr wchar_t kPeerProperty[] = L"Noruteka.Peer";
constexpr UINT_PTR kSubclassId = 1;

}  // namespace

Peer::~Peer() { DestroyHwnd(); }

Peer* Peer::FromHwnd(HWND hwnd) noexcept {
  return hwnd != nullptr ? static_cast<Peer*>(GetPropW(hwnd, kPeerProperty)) : nullptr;
}

Peer* Peer::FromHwndOrAncestor(HWND hwnd) noexcept {
  for (; hwnd != nullptr; hwnd = GetAncestor(hwnd, GA_PARENT)) {
    if (Peer* peer = FromHwnd(hwnd)) return peer;
  }
  return nullptr;
}

void Peer::Attach(HWND hwnd, bool subclass) {
  if (hwnd_ == hwnd) return;
  hwnd_ = hwnd;
  SetPropW(hwnd, kPeerProperty, this);
  if (subclass)
    subclassed_ = SetWindowSubclass(hwnd, &Peer::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  if (font_) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
}

void Peer::DestroyHwnd() noexcept {
  if (hwnd_ == nullptr) return;
  HWND hwnd = hwnd_;
  if (subclassed_) RemoveWindowSubclass(hwnd, &Peer::SubclassProc, kSubclassId);
  RemovePropW(hwnd, kPeerProperty);
  hwnd_ = nullptr;
  subclassed_ = false;
  DestroyWindow(hwnd);
}

void Peer::ApplyFont(const native::FontRequest& font) {
  std::wstring face = WideFromUnicode(font.Face);
  HFONT created =
      CreateFontW(-font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  if (created == nullptr) return;  // the control keeps the font it had
  if (hwnd_ != nullptr) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  font_.reset(created);  // the previous font is released only once the control no longer uses it
}

LRESULT Peer::ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (CommonMessage(message, wParam, lParam, result)) return result;
  return DefSubclassProc(hwnd_, message, wParam, lParam);
}

bool Peer::CommonMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept {
  switch (message) {
    case WM_SETFOCUS: events_.NativeFocusGained(); return false;  // the control still draws its own focus
    case WM_COMMAND:
      // A child control's notification (a button's click) goes back to that child's peer.
      if (lParam != 0) {
        if (Peer* child = FromHwnd(reinterpret_cast<HWND>(lParam)); child != nullptr && child != this) {
          child->Command(HIWORD(wParam));
          result = 0;
          return true;
        }
      }
      return false;
    default: return false;
  }
}

LRESULT CALLBACK Peer::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* peer = reinterpret_cast<Peer*>(data);
  if (peer == nullptr || peer->hwnd_ != hwnd) return DefSubclassProc(hwnd, message, wParam, lParam);
  // No exception leaves a window procedure: the message then gets the control's own handling.
  try {
    return peer->ControlMessage(message, wParam, lParam);
  } catch (...) {
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
}

LRESULT Peer::OwnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (CommonMessage(message, wParam, lParam, result)) return result;
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Peer::OwnClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Peer* peer = FromHwnd(hwnd);
  if (peer == nullptr && message == WM_NCCREATE) {
    peer = static_cast<Peer*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (peer != nullptr) peer->Attach(hwnd, false);
  }
  if (peer == nullptr || peer->hwnd_ != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  // No exception leaves a window procedure: the message then gets the default handling.
  try {
    return peer->OwnMessage(message, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

HWND HwndOf(native::Window& window) noexcept {
  auto* peer = dynamic_cast<Peer*>(&window);
  return peer != nullptr ? peer->Hwnd() : nullptr;
}

HINSTANCE Instance() noexcept { return GetModuleHandleW(nullptr); }

void InitCommonControlsOnce() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_DATE_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)done;
}

}  // namespace noruteka::win32
