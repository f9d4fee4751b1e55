// The units a memo holds its text in, and a piece of text in either.
#pragma once

#include <cstddef>
#include <string_view>
#include <variant>

namespace noruteka {

// UTF-8 bytes (an editor that keeps a document of bytes) or UTF-16 code units (an edit control of
// the system). A memo of UTF-8 keeps each UTF-16 code unit it is given: a surrogate that is not
// half of a pair stands as its own three-byte sequence (ED A0..BF xx).
enum class MemoUnits { Utf8, Utf16 };

// The bytes one unit takes.
constexpr std::size_t BytesPerUnit(MemoUnits units) noexcept { return units == MemoUnits::Utf8 ? 1 : 2; }

// A piece of text in a memo's units: std::string_view for UTF-8, std::u16string_view for UTF-16.
using MemoPiece = std::variant<std::string_view, std::u16string_view>;

// A piece's units as the bytes that hold them (a log records them so).
inline std::string_view BytesOf(MemoPiece piece) noexcept {
  return std::visit(
      [](auto units) {
        return std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(units[0]));
      },
      piece);
}

}  // namespace noruteka
