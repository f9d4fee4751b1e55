// The Unicode rules every converter of ours shares: the surrogate ranges and the UTF-8 sequence lengths.
#pragma once

#include <cstddef>

namespace noruteka {

// What a character that cannot be decoded or encoded becomes.
inline constexpr char16_t kReplacementCharacter = 0xFFFD;

// The surrogate ranges: a high half (D800..DBFF) followed by a low half (DC00..DFFF) is one pair,
// which stands for one code point above U+FFFF.
constexpr bool IsHighSurrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr char32_t CodePointOfPair(char32_t high, char32_t low) noexcept {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// The two halves of a code point above U+FFFF.
constexpr char16_t HighSurrogateOf(char32_t code) noexcept {
  return static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
}
constexpr char16_t LowSurrogateOf(char32_t code) noexcept {
  return static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
}

// The length of the UTF-8 sequence that lead starts: 1 for ASCII, 2 to 4 for a lead byte, 0 for a
// byte that starts none (a continuation byte, C0 and C1, F5 to FF).
constexpr std::size_t Utf8SequenceLength(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}
// The code point's bits that the lead byte of a sequence of 2 to 4 bytes holds.
constexpr char32_t Utf8LeadBits(unsigned char lead, std::size_t length) noexcept { return lead & (0x7Fu >> length); }

}  // namespace noruteka
