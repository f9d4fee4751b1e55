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

// What the first byte of a UTF-8 sequence says: the sequence's length (1 for ASCII, 2 to 4 for a
// lead byte, 0 for a byte that starts none: a continuation byte, C0 and C1, F5 to FF), the bits
// of the code point it holds, and the range of the second byte, which excludes overlong forms,
// surrogates and values above U+10FFFF.
struct Utf8Lead {
  unsigned char Length = 0;
  unsigned char Bits = 0;
  unsigned char SecondLow = 0x80;
  unsigned char SecondHigh = 0xBF;
};

// Branches rather than a table of 256: inlined into the decoder's loop they keep its speed, where
// a table lookup measured slower.
constexpr Utf8Lead Utf8LeadOf(unsigned char lead) noexcept {
  Utf8Lead sequence;
  if (lead < 0x80) {
    sequence.Length = 1;
    sequence.Bits = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    sequence.Length = 2;
    sequence.Bits = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    sequence.Length = 3;
    sequence.Bits = lead & 0x0F;
    if (lead == 0xE0) sequence.SecondLow = 0xA0;
    if (lead == 0xED) sequence.SecondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    sequence.Length = 4;
    sequence.Bits = lead & 0x07;
    if (lead == 0xF0) sequence.SecondLow = 0x90;
    if (lead == 0xF4) sequence.SecondHigh = 0x8F;
  }
  return sequence;
}

}  // namespace noruteka
