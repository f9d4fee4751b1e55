// The message loop: keys whose meaning the portable side decides go to it before the controls see them.
#include "ui/win32/message_loop.h"

#include <windows.h>

#include "ui/win32/peer.h"

namespace noruteka::win32 {
namespace {

native::LoopEvents* runningLoopEvents = nullptr;

bool KeyFromVirtualKey(WPARAM virtualKey, native::Key& key) noexcept {
  switch (virtualKey) {
    case VK_TAB: key = native::Key::Tab; return true;
    case VK_LEFT: key = native::Key::Left; return true;
    case VK_RIGHT: key = native::Key::Right; return true;
    case VK_UP: key = native::Key::Up; return true;
    case VK_DOWN: key = native::Key::Down; return true;
    case VK_RETURN: key = native::Key::Enter; return true;
    case VK_SPACE: key = native::Key::Space; return true;
    case VK_ESCAPE: key = native::Key::Escape; return true;
    default: return false;
  }
}

// The platform's keyboard processing: a key the portable side used is neither translated (no
// WM_CHAR, so Tab never reaches the memo) nor dispatched to the control.
bool TakenAsDialogKey(const MSG& message) noexcept {
  if (message.message != WM_KEYDOWN) return false;
  native::Key key;
  if (!KeyFromVirtualKey(message.wParam, key)) return false;
  Peer* peer = Peer::FromHwndOrAncestor(message.hwnd);
  if (peer == nullptr) return false;
  const native::ShiftState shift{GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0};
  return peer->Events().NativeKey(key, shift);
}

}  // namespace

native::LoopEvents* RunningLoopEvents() noexcept { return runningLoopEvents; }

}  // namespace noruteka::win32

namespace noruteka::native {

void RunMessageLoop(LoopEvents& events) {
  native::LoopEvents* outer = win32::runningLoopEvents;
  win32::runningLoopEvents = &events;
  MSG message;
  // GetMessageW waits while the queue is empty (the loop never polls) and returns 0 for WM_QUIT.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (win32::TakenAsDialogKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  win32::runningLoopEvents = outer;
}

void PostQuit() { PostQuitMessage(0); }

}  // namespace noruteka::native
