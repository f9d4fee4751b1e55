// Bytes and UTF-16 code units written as hex digits, so that a failure message shows what a test compared.
#pragma once

#include <string>

namespace noruteka::testkit {

// "61 0D 0A"
inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// "0061 FFFD D83D"
inline std::string Hex(const std::u16string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char16_t u : text) {
    if (!out.empty()) out += ' ';
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
  }
  return out;
}

}  // namespace noruteka::testkit
