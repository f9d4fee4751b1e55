// A plain reference of the text rules, written from their description and small enough to check by eye: the
// line-break rule, reading UTF-8, UTF-16 and a memo's UTF-8, and writing UTF-8 and UTF-16. The fast codecs are
// compared with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/text_codec.h"

namespace noruteka::test {

// Table 3-7 of the Unicode standard: the well-formed byte sequences.
struct WellFormedRow {
  unsigned leadLow, leadHigh, secondLow, secondHigh, length;
};
inline constexpr WellFormedRow kWellFormed[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3},
    {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// The line-break rule, left to right: CR LF is one break, a CR not followed by LF is one, any other
// LF is one; each becomes CR LF. U+0000 becomes U+FFFD (and makes the text lossy).
inline std::u16string ReferenceLines(const std::u16string& in, bool& lossy) {
  std::u16string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\r') {
      out += u"\r\n";
      if (i + 1 < in.size() && in[i + 1] == u'\n') ++i;
    } else if (in[i] == u'\n') {
      out += u"\r\n";
    } else if (in[i] == 0) {
      out += u'\xFFFD';
      lossy = true;
    } else {
      out += in[i];
    }
  }
  return out;
}

inline void PutCodePoint(std::u16string& out, std::uint32_t c) {
  if (c >= 0x10000) {
    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// UTF-8 decoded with the line-break rule. Empty when strict and ill-formed; otherwise each maximal
// ill-formed subpart is one U+FFFD.
inline std::optional<DecodedText> ReferenceUtf8(const std::string& bytes, bool strict) {
  std::u16string raw;
  bool lossy = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      raw += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const WellFormedRow* row = nullptr;
    for (const WellFormedRow& r : kWellFormed) {
      if (b >= r.leadLow && b <= r.leadHigh) row = &r;
    }
    std::size_t good = 1;
    std::uint32_t code = b & (row == nullptr ? 0 : (row->length == 2 ? 0x1F : row->length == 3 ? 0x0F : 0x07));
    if (row != nullptr) {
      while (good < row->length && i + good < bytes.size()) {
        const unsigned c = static_cast<unsigned char>(bytes[i + good]);
        const unsigned lo = good == 1 ? row->secondLow : 0x80;
        const unsigned hi = good == 1 ? row->secondHigh : 0xBF;
        if (c < lo || c > hi) break;
        code = (code << 6) | (c & 0x3F);
        ++good;
      }
    }
    if (row == nullptr || good < row->length) {
      if (strict) return std::nullopt;
      raw += u'\xFFFD';
      lossy = true;
      i += good;
      continue;
    }
    PutCodePoint(raw, code);
    i += good;
  }
  DecodedText result;
  result.Text = ReferenceLines(raw, lossy);
  result.Lossy = lossy;
  return result;
}

// UTF-16 bytes decoded with the line-break rule; an odd last byte is dropped (lossy).
inline DecodedText ReferenceUtf16(const std::string& bytes, bool bigEndian) {
  std::u16string raw;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
    raw += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  DecodedText result;
  result.Lossy = bytes.size() % 2 != 0;
  result.Text = ReferenceLines(raw, result.Lossy);
  return result;
}

// How a memo of UTF-8 reads its bytes back as UTF-16: CR, LF and CR LF each end a line (CR LF);
// a lead byte with enough continuation bytes (80..BF) after it gives its value when that value
// is not overlong and at most U+10FFFF, a surrogate included (the memo keeps a lone one as its
// own three bytes); any other byte gives U+FFFD alone.
inline std::u16string ReferenceMemoUtf8Read(const std::string& bytes) {
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::u16string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' || b == '\n') {
      out += u"\r\n";
      i += (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    bool good = length != 0 && i + length <= bytes.size();
    std::uint32_t value = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; good && k < length; ++k) {
      const unsigned c = static_cast<unsigned char>(bytes[i + k]);
      good = c >= 0x80 && c <= 0xBF;
      value = (value << 6) | (c & 0x3F);
    }
    if (!good || value < kSmallest[length] || value > 0x10FFFF) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    PutCodePoint(out, value);
    i += length;
  }
  return out;
}

inline bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 as UTF-8; a surrogate that is not half of a pair is written as U+FFFD, or, as a memo of
// UTF-8 keeps it (memoUnits), as its own three-byte sequence.
inline std::string ReferenceToUtf8(const std::u16string& text, bool memoUnits = false) {
  std::string out;
  auto put = [&out](unsigned byte) { out += static_cast<char>(byte); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (!memoUnits && (IsHigh(text[i]) || IsLow(text[i]))) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Each code unit as two bytes, low byte first unless bigEndian.
inline std::string ReferenceToUtf16(const std::u16string& text, bool bigEndian) {
  std::string out;
  for (const char16_t u : text) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

}  // namespace noruteka::test
