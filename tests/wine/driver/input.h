// Keyboard and mouse input as a user gives it (SendInput), to whichever window is in front.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace noruteka::wine_test {

// Brings the window to the front so that it receives the input; true when it is there.
bool BringToFront(HWND window);
// Presses and releases vk while the modifiers (VK_SHIFT, VK_CONTROL, VK_MENU) are held.
void PressKey(WORD vk, const std::vector<WORD>& modifiers = {});
// Types text character by character (Unicode input, independent of the keyboard layout).
void TypeText(const std::wstring& text);
// A left click at the centre of the window.
void ClickCentre(HWND window);

}  // namespace noruteka::wine_test
