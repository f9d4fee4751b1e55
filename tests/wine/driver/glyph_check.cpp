// Glyphs or boxes: each character drawn alone and compared with the drawing of a missing one.
#include "glyph_check.h"

#include <cstdint>
#include <cwctype>
#include <vector>

namespace noruteka::wine_test {
namespace {

// One character drawn black on white into a bitmap of its own, its pixels returned.
class CharacterCanvas {
public:
  // The canvas is a square whose side is four times the font's absolute height plus 16. For
  // example, an lfHeight of -16 gives 80 pixels, and Draw starts the text 20 pixels in from the
  // top left, which leaves room for overhang on every side. The DIB section is 32-bit and
  // top-down, so bits_ reads row by row from the top.
  explicit CharacterCanvas(const LOGFONTW& font)
      : font_(CreateFontIndirectW(&font)), size_(4 * (font.lfHeight < 0 ? -font.lfHeight : font.lfHeight) + 16) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size_;
    info.bmiHeader.biHeight = -size_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    // The objects that were selected before are kept so that the destructor can put them back
    // before it deletes the bitmap and the font.
    oldBitmap_ = SelectObject(dc_, bitmap_);
    oldFont_ = SelectObject(dc_, font_);
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkColor(dc_, RGB(255, 255, 255));
  }
  CharacterCanvas(const CharacterCanvas&) = delete;
  CharacterCanvas& operator=(const CharacterCanvas&) = delete;
  // GDI objects are deselected first, because a bitmap or font still selected into a DC is not
  // deleted. Only then are the bitmap, the font and the DC freed.
  ~CharacterCanvas() {
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteObject(font_);
    DeleteDC(dc_);
  }

  // ETO_OPAQUE fills the whole square with the white background, so each call erases the previous
  // character. GdiFlush makes batched drawing reach the DIB bits before they are copied out. The
  // copy always holds size_*size_ pixels, so two drawings from one canvas can be compared with ==.
  std::vector<std::uint32_t> Draw(wchar_t character) {
    const RECT all{0, 0, size_, size_};
    ExtTextOutW(dc_, size_ / 4, size_ / 4, ETO_OPAQUE, &all, &character, 1, nullptr);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits_);
    return {pixels, pixels + static_cast<std::size_t>(size_) * size_};
  }

private:
  HFONT font_;
  int size_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  void* bits_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
};

bool Blank(const std::vector<std::uint32_t>& pixels) {
  for (std::uint32_t pixel : pixels) {
    // Only the low 24 bits, the colour, are compared with white; the top byte is ignored. An empty
    // vector counts as blank.
    if ((pixel & 0xFFFFFFu) != 0xFFFFFFu) return false;
  }
  return true;
}

}  // namespace

// U+0378 is drawn once as the reference. Each non-space character of text is then drawn on the
// same canvas and kept when it matches that drawing pixel for pixel or draws nothing. The find
// call skips only characters already collected, so the result lists each such character once, in
// order of first appearance.
std::wstring BoxedCharacters(const LOGFONTW& font, const std::wstring& text) {
  CharacterCanvas canvas(font);
  const std::vector<std::uint32_t> missing = canvas.Draw(L'\u0378');
  std::wstring boxed;
  for (wchar_t character : text) {
    if (std::iswspace(character) || boxed.find(character) != std::wstring::npos) continue;
    const std::vector<std::uint32_t> drawn = canvas.Draw(character);
    if (drawn == missing || Blank(drawn)) boxed += character;
  }
  return boxed;
}

LOGFONTW ProgramFont(int height, bool bold) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  // lstrcpynW cuts the name to fit LF_FACESIZE with its terminator. The other fields stay zero
  // from the initialiser.
  lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
  return font;
}

}  // namespace noruteka::wine_test
