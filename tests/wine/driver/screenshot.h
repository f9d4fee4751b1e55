// A picture of a window as it is on the screen, saved as PNG.
#pragma once

#include <string>

#include <windows.h>

namespace noruteka::wine_test {

bool SaveScreenshot(HWND window, const std::wstring& path);

}  // namespace noruteka::wine_test
