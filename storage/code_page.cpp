// The ANSI code page: which one the system uses, and whether it is UTF-8.
#include "storage/code_page.h"

#include <cctype>

#include "storage/code_page_conversion.h"

namespace noruteka {
AnsiCodePage AnsiCodePage::System() { return AnsiCodePage(os::SystemCodePageName()); }

AnsiCodePage AnsiCodePage::Named(std::string name) { return AnsiCodePage(std::move(name)); }

// Dashes and underscores are dropped and letters upper-cased before comparing, so "utf-8", "UTF_8"
// and "cp65001" fold to "UTF8" or "CP65001" and all count as UTF-8.
bool AnsiCodePage::IsUtf8() const noexcept {
  std::string folded;
  for (const char c : name_) {
    if (c != '-' && c != '_') folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return folded == "UTF8" || folded == "CP65001";
}

bool AsciiPassesThrough(const std::string& codePage) {
  // Every byte 0x00 to 0x7F once, in order, beside the UTF-16 text each must become.
  std::string ascii(0x80, '\0');
  std::u16string expected(0x80, u'\0');
  for (unsigned c = 0; c < 0x80; ++c) {
    ascii[c] = static_cast<char>(c);
    expected[c] = static_cast<char16_t>(c);
  }
  std::u16string decoded;
  bool lossy = false;
  // Decoded as the last piece, so every byte is taken; one U+FFFD or any differing unit fails the
  // test.
  os::CodePageDecoder(codePage, MemoUnits::Utf16).Decode(ascii, true, decoded, lossy);
  return !lossy && decoded == expected;
}

}  // namespace noruteka
