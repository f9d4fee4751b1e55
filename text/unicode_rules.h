// The Unicode rules every converter of ours shares: the surrogate ranges, and how a UTF-8 sequence is read and written.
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

// A code point as UTF-16 code units through put (one unit at a time): one unit, or a pair above U+FFFF.
template <class Put>
constexpr void WriteUtf16(char32_t code, Put&& put) {
  if (code >= 0x10000) {
    put(HighSurrogateOf(code));
    put(LowSurrogateOf(code));
  } else {
    put(static_cast<char16_t>(code));
  }
}

// ---- UTF-8 sequences: the one reader and the one writer every codec of ours calls ----------------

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

// The rule a sequence is read by.
enum class Utf8Rule {
  // Well-formed as the Unicode standard defines it: a lead byte, then continuation bytes whose
  // first one is in the lead's range (Utf8LeadOf), so no overlong form, no surrogate and nothing
  // above U+10FFFF. The rule of a file.
  WellFormed,
  // The same, and a surrogate's own three bytes (ED A0..BF xx) too: a memo of UTF-8 keeps an
  // unpaired surrogate of UTF-16 that way, and reads it back as that surrogate.
  SurrogatesKept,
  // Bytes a caller already found well-formed: the sequence is only put together, unchecked.
  AlreadyJudged,
};

// What the UTF-8 sequence at the start of some bytes holds.
struct Utf8Sequence {
  // The bytes it takes: the whole sequence when well-formed; otherwise its maximal ill-formed
  // subpart (the lead byte and the bytes that continue it well so far), at least 1.
  std::size_t Length = 1;
  bool WellFormed = false;
  char32_t Code = 0;  // the code point, when well-formed
};

// Reads the sequence at p (p < end), which ends at end at the latest. Each way out returns as
// soon as the sequence is judged, and names its length, and the reader is always inlined: in the
// decoders' loops, a call per character, or a length the compiler cannot see, measured slower.
template <Utf8Rule Rule = Utf8Rule::WellFormed>
[[gnu::always_inline]] constexpr Utf8Sequence ReadUtf8Sequence(const unsigned char* p,
                                                               const unsigned char* end) noexcept {
  const Utf8Lead lead = Utf8LeadOf(*p);
  const std::size_t length = lead.Length;
  char32_t code = lead.Bits;
  if constexpr (Rule == Utf8Rule::AlreadyJudged) {
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (p[k] & 0x3F);
    return Utf8Sequence{length == 0 ? 1 : length, length != 0, code};
  } else {
    if (length <= 1) return Utf8Sequence{1, length == 1, code};
    unsigned high = lead.SecondHigh;
    if constexpr (Rule == Utf8Rule::SurrogatesKept) {
      if (*p == 0xED) high = 0xBF;
    }
    // The second byte in the lead's range, each later one a continuation byte (80..BF).
    if (static_cast<std::size_t>(end - p) < length) {
      // The bytes end inside the sequence: its start, as far as it goes right, is ill-formed.
      std::size_t taken = 1;
      if (p + 1 < end && p[1] >= lead.SecondLow && p[1] <= high) {
        taken = 2;
        while (p + taken < end && (p[taken] & 0xC0) == 0x80) ++taken;
      }
      return Utf8Sequence{taken, false, 0};
    }
    // Written out byte by byte, so that every way out names its length.
    if (p[1] < lead.SecondLow || p[1] > high) return Utf8Sequence{1, false, 0};
    code = (code << 6) | (p[1] & 0x3F);
    if (length == 2) return Utf8Sequence{2, true, code};
    if ((p[2] & 0xC0) != 0x80) return Utf8Sequence{2, false, 0};
    code = (code << 6) | (p[2] & 0x3F);
    if (length == 3) return Utf8Sequence{3, true, code};
    if ((p[3] & 0xC0) != 0x80) return Utf8Sequence{3, false, 0};
    code = (code << 6) | (p[3] & 0x3F);
    return Utf8Sequence{4, true, code};
  }
}

// Writes a code point (at most U+10FFFF; a surrogate as its own three bytes) as UTF-8 through put,
// one byte at a time.
template <class Put>
constexpr void WriteUtf8(char32_t code, Put&& put) {
  if (code < 0x80) {
    put(static_cast<unsigned char>(code));
  } else if (code < 0x800) {
    put(static_cast<unsigned char>(0xC0 | (code >> 6)));
    put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    put(static_cast<unsigned char>(0xE0 | (code >> 12)));
    put(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
    put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
  } else {
    put(static_cast<unsigned char>(0xF0 | (code >> 18)));
    put(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
    put(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
    put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace noruteka
