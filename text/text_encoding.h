// The encodings a memo data file can have, and the byte-order mark each one writes.
#pragma once

#include <string_view>

namespace noruteka {

// One value per file format: the byte order of UTF-16 is part of the encoding.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The byte-order mark of an encoding as it stands at the start of a file. ANSI has none, except
// EF BB BF when the ANSI code page is UTF-8 (the caller says so through ansiIsUtf8).
constexpr std::string_view ByteOrderMark(TextEncoding encoding, bool ansiIsUtf8) noexcept {
  switch (encoding) {
    case TextEncoding::Utf8: return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE: return "\xFF\xFE";
    case TextEncoding::Utf16BE: return "\xFE\xFF";
    case TextEncoding::Ansi: break;
  }
  return ansiIsUtf8 ? std::string_view("\xEF\xBB\xBF") : std::string_view();
}

}  // namespace noruteka
