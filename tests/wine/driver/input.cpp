// SendInput helpers.
#include "input.h"

namespace noruteka::wine_test {
namespace {

// The event carries both the virtual key and its scan code. Arrows, Home and End are flagged as
// extended keys, the cursor block, because they share scan codes with the numeric pad.
INPUT Key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_END || vk == VK_HOME) {
    input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  return input;
}

// One SendInput call for the whole vector inserts the events one after another, with no other
// input between them.
void Send(std::vector<INPUT> inputs) { SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)); }

}  // namespace

// SetForegroundWindow is retried up to 50 times, 20 ms apart (about a second), because the change
// can be refused or arrive late. A final check runs after the loop.
bool BringToFront(HWND window) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (GetForegroundWindow() == window) return true;
    SetForegroundWindow(window);
    Sleep(20);
  }
  return GetForegroundWindow() == window;
}

// Modifiers go down in the order given and come up in reverse. For example, {VK_CONTROL, VK_SHIFT}
// sends Ctrl down, Shift down, key down, key up, Shift up, Ctrl up.
void PressKey(WORD vk, const std::vector<WORD>& modifiers) {
  std::vector<INPUT> inputs;
  for (WORD modifier : modifiers) inputs.push_back(Key(modifier, false));
  inputs.push_back(Key(vk, false));
  inputs.push_back(Key(vk, true));
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) inputs.push_back(Key(*it, true));
  Send(inputs);
}

// Each UTF-16 unit is its own down and up pair with wVk zero, so a surrogate pair goes as two
// consecutive units.
void TypeText(const std::wstring& text) {
  for (wchar_t unit : text) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wScan = unit;
    down.ki.dwFlags = KEYEVENTF_UNICODE;
    INPUT up = down;
    up.ki.dwFlags |= KEYEVENTF_KEYUP;
    Send({down, up});
  }
}

void ClickCentre(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int x = (rect.left + rect.right) / 2;
  const int y = (rect.top + rect.bottom) / 2;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  // Every event carries the position: under Wine a pointer move reaches the X server later, and
  // a press without a position of its own could land where the pointer was before.
  auto at = [&](DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute coordinates run from 0 to 65535 across the primary screen and are rounded to the
    // nearest value. For example, x 512 on a width of 1024 gives (33554432+512)/1024, which is
    // 32768.
    input.mi.dx = (x * 65536 + width / 2) / width;
    input.mi.dy = (y * 65536 + height / 2) / height;
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return input;
  };
  Send({at(0)});
  // The loop waits until the cursor is reported at the target on five polls in a row, at most 200
  // polls (about 2 s). After that it clicks either way.
  for (int stable = 0, attempt = 0; stable < 5 && attempt < 200; ++attempt) {
    POINT cursor{};
    GetCursorPos(&cursor);
    stable = cursor.x == x && cursor.y == y ? stable + 1 : 0;
    Sleep(10);
  }
  Send({at(MOUSEEVENTF_LEFTDOWN), at(MOUSEEVENTF_LEFTUP)});
}

}  // namespace noruteka::wine_test
