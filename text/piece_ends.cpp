// The cut rules of UTF-8 and UTF-16 pieces.
#include "text/piece_ends.h"

#include "text/unicode_rules.h"

namespace noruteka {
namespace {

constexpr char kCrByte = '\r';

// Two bytes make one code unit. The bytes 0D 00 read with the low byte first give 0x000D, a CR.
char16_t UnitAt(const char* unit, bool bigEndian) noexcept {
  const auto first = static_cast<unsigned char>(unit[0]);
  const auto second = static_cast<unsigned char>(unit[1]);
  return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
}

}  // namespace

std::size_t Utf8PieceEnd(std::string_view bytes) noexcept {
  const std::size_t size = bytes.size();
  std::size_t end = size;
  // This looks back at most three bytes, stops at an ASCII byte or at a lead byte, and steps over
  // continuation bytes. If the piece ends in E3 81, the lead E3 is at back 2 and its length is 3,
  // so the cut falls before E3. If it ends in E3 81 82, the length of 3 does not exceed back 3,
  // and the whole piece stays.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if (c < 0x80) break;
    if (c >= 0xC0) {
      // Every byte of C0..FF counts as a lead here, by its high bits alone.
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (length > back) end = size - back;
      break;
    }
  }
  // A final CR waits for the next piece, which shows whether an LF follows it.
  if (end > 0 && bytes[end - 1] == kCrByte) --end;
  return end;
}

std::size_t Utf16PieceEnd(std::string_view bytes, bool bigEndian, MemoUnits units) noexcept {
  // A trailing odd byte is only half a code unit, so it waits.
  std::size_t end = bytes.size() & ~std::size_t{1};
  if (end >= 2 && UnitAt(bytes.data() + end - 2, bigEndian) == u'\r') end -= 2;
  // Only a memo of UTF-8 holds back a high surrogate. A memo of UTF-16 can keep one as a unit
  // alone.
  if (units == MemoUnits::Utf8 && end >= 2 && IsHighSurrogate(UnitAt(bytes.data() + end - 2, bigEndian))) end -= 2;
  return end;
}

}  // namespace noruteka
