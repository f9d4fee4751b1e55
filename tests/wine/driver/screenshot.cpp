// Screenshots: the window's rectangle copied from the screen into a 32-bit DIB, written as PNG.
#include "screenshot.h"

#include <cstdint>
#include <vector>

#include "png_file.h"

namespace noruteka::wine_test {

// Copies the window's outer rectangle, frame included, from the screen's device context, so
// whatever lies over the window on the screen is captured too. It is false when the blit or the
// PNG write fails, or when no DIB section could be made.
bool SaveScreenshot(HWND window, const std::wstring& path) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // With a negative height, row 0 of the bits is the top row, in the order a PNG stores its rows,
  // so no row is flipped.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
    // The blit must have finished writing the DIB's bits before the loop reads them directly.
    GdiFlush();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    const auto* bgra = static_cast<const std::uint8_t*>(bits);
    // Each 32-bit pixel lies as blue, green, red and an unused byte. Pixel i's bytes 4i..4i+3
    // become 3i..3i+2 with the first and third swapped, and the fourth is dropped.
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
      rgb[i * 3] = bgra[i * 4 + 2];
      rgb[i * 3 + 1] = bgra[i * 4 + 1];
      rgb[i * 3 + 2] = bgra[i * 4];
    }
    if (ok) ok = WritePng(path, width, height, rgb);
    // The old bitmap is selected back before the delete, since a bitmap still selected into a DC
    // cannot be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace noruteka::wine_test
