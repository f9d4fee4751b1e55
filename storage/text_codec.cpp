// Hand-written UTF-8 and UTF-16 codecs that validate, decode and apply the line-break rule in one pass.
#include "storage/text_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace noruteka {
namespace {

constexpr char16_t kCr = 0x0D;
constexpr char16_t kLf = 0x0A;
constexpr char16_t kReplacement = 0xFFFD;

// The line-break rule is local, which lets a block of input be judged at once: a CR followed by
// LF stays CR, a CR not followed by LF becomes CR LF; an LF preceded by CR stays LF, any other LF
// becomes CR LF. Scanned left to right this is exactly "CR LF is one break, a lone CR or LF is one
// break".

// Where decoded code units go. Each decoder runs twice: once to count the units (Write false),
// once to write them into a string of exactly that size, so no byte is written twice and no
// spare capacity is left over.
template <bool Write>
struct UnitSink {
  char16_t* Out = nullptr;
  std::size_t Pos = 0;
  void Put(char16_t unit) noexcept {
    if constexpr (Write) Out[Pos] = unit;
    ++Pos;
  }
};

struct DecodeCount {
  bool Ok = true;
  bool Lossy = false;
  std::size_t Units = 0;
};

// Decodes UTF-8 (strictly, or with U+FFFD for each maximal ill-formed subpart).
template <bool Write, bool Strict>
DecodeCount DecodeUtf8Core(const unsigned char* in, std::size_t size, char16_t* out) noexcept {
  UnitSink<Write> sink{out, 0};
  DecodeCount result;
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  while (p < end) {
#if defined(__SSE2__)
    // Blocks of 16 bytes that are ASCII, hold no U+0000 and no line break the rule changes pass
    // through widened. The byte before and the byte after the block decide about CR and LF.
    if (p > in) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i cr = _mm_set1_epi8(0x0D);
      const __m128i lf = _mm_set1_epi8(0x0A);
      while (end - p >= 17) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr));
        const __m128i loneLf = _mm_andnot_si128(_mm_cmpeq_epi8(prev, cr), _mm_cmpeq_epi8(v, lf));
        const __m128i special = _mm_or_si128(_mm_or_si128(loneCr, loneLf), _mm_cmpeq_epi8(v, zero));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(special));
        if (mask == 0) {
          if constexpr (Write) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + sink.Pos), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + sink.Pos + 8), _mm_unpackhi_epi8(v, zero));
          }
          sink.Pos += 16;
          p += 16;
          continue;
        }
        const unsigned plain = static_cast<unsigned>(std::countr_zero(mask));
        if constexpr (Write) {
          for (unsigned i = 0; i < plain; ++i) out[sink.Pos + i] = p[i];
        }
        sink.Pos += plain;
        p += plain;
        break;
      }
      if (p >= end) break;
    }
#endif
    const unsigned c = *p;
    if (c < 0x80) {
      if (c == 0x0D) {
        sink.Put(kCr);
        if (p + 1 == end || p[1] != 0x0A) sink.Put(kLf);
      } else if (c == 0x0A) {
        if (p == in || p[-1] != 0x0D) sink.Put(kCr);
        sink.Put(kLf);
      } else if (c == 0) {
        sink.Put(kReplacement);
        result.Lossy = true;
      } else {
        sink.Put(static_cast<char16_t>(c));
      }
      ++p;
      continue;
    }
    // A multi-byte sequence: the lead byte fixes its length and the range of the second byte
    // (which excludes overlong forms, surrogates and values above U+10FFFF).
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    std::size_t taken = length == 0 ? 0 : 1;
    while (taken > 0 && taken < length && p + taken < end) {
      const unsigned b = p[taken];
      if (b < low || b > high) break;
      code = (code << 6) | (b & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++taken;
    }
    if (length == 0 || taken < length) {
      if constexpr (Strict) {
        result.Ok = false;
        return result;
      }
      sink.Put(kReplacement);
      result.Lossy = true;
      p += length == 0 ? 1 : taken;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      sink.Put(static_cast<char16_t>(0xD800 + (code >> 10)));
      sink.Put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      sink.Put(static_cast<char16_t>(code));
    }
    p += length;
  }
  result.Units = sink.Pos;
  return result;
}

// Decodes UTF-16 code units stored as bytes in the given order.
template <bool Write, bool BigEndian>
DecodeCount DecodeUtf16Core(const unsigned char* in, std::size_t units, char16_t* out) noexcept {
  UnitSink<Write> sink{out, 0};
  DecodeCount result;
  auto unitAt = [in](std::size_t i) noexcept -> char16_t {
    const unsigned a = in[2 * i];
    const unsigned b = in[2 * i + 1];
    return static_cast<char16_t>(BigEndian ? (a << 8) | b : (b << 8) | a);
  };
  std::size_t i = 0;
  while (i < units) {
#if defined(__SSE2__)
    if (i > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i cr = _mm_set1_epi16(0x0D);
      const __m128i lf = _mm_set1_epi16(0x0A);
      auto load = [in](std::size_t unit) noexcept {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * unit));
        if constexpr (BigEndian) return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        return v;
      };
      while (units - i >= 9) {
        const __m128i v = load(i);
        const __m128i prev = load(i - 1);
        const __m128i next = load(i + 1);
        const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi16(next, lf), _mm_cmpeq_epi16(v, cr));
        const __m128i loneLf = _mm_andnot_si128(_mm_cmpeq_epi16(prev, cr), _mm_cmpeq_epi16(v, lf));
        const __m128i special = _mm_or_si128(_mm_or_si128(loneCr, loneLf), _mm_cmpeq_epi16(v, zero));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask == 0) {
          if constexpr (Write) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + sink.Pos), v);
          sink.Pos += 8;
          i += 8;
          continue;
        }
        const unsigned plain = static_cast<unsigned>(std::countr_zero(mask)) / 2;
        if constexpr (Write) {
          for (unsigned k = 0; k < plain; ++k) out[sink.Pos + k] = unitAt(i + k);
        }
        sink.Pos += plain;
        i += plain;
        break;
      }
      if (i >= units) break;
    }
#endif
    const char16_t u = unitAt(i);
    if (u == kCr) {
      sink.Put(kCr);
      if (i + 1 == units || unitAt(i + 1) != kLf) sink.Put(kLf);
    } else if (u == kLf) {
      if (i == 0 || unitAt(i - 1) != kCr) sink.Put(kCr);
      sink.Put(kLf);
    } else if (u == 0) {
      sink.Put(kReplacement);
      result.Lossy = true;
    } else {
      sink.Put(u);
    }
    ++i;
  }
  result.Units = sink.Pos;
  return result;
}

// Runs a decoder twice: counting, then writing into a string of exactly the counted size.
template <typename Count, typename Fill>
std::optional<DecodedText> CountThenFill(Count count, Fill fill) {
  const DecodeCount counted = count();
  if (!counted.Ok) return std::nullopt;
  DecodedText decoded;
  decoded.Lossy = counted.Lossy;
  decoded.Text.resize(counted.Units);
  fill(decoded.Text.data());
  return decoded;
}

const unsigned char* Bytes(std::string_view bytes) noexcept {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

bool IsHighSurrogate(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

// Encodes UTF-16 as UTF-8 (unpaired surrogates as U+FFFD); returns the number of bytes.
template <bool Write>
std::size_t EncodeUtf8Core(std::u16string_view text, unsigned char* out) noexcept {
  std::size_t pos = 0;
  auto put = [&](unsigned byte) noexcept {
    if constexpr (Write) out[pos] = static_cast<unsigned char>(byte);
    ++pos;
  };
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (end - p >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), _mm_setzero_si128());
      if (_mm_movemask_epi8(ascii) != 0xFFFF) break;
      if constexpr (Write) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + pos), _mm_packus_epi16(v, v));
      pos += 8;
      p += 8;
    }
    if (p >= end) break;
#endif
    const char16_t u = *p++;
    if (u < 0x80) {
      put(u);
    } else if (u < 0x800) {
      put(0xC0 | (u >> 6));
      put(0x80 | (u & 0x3F));
    } else if (IsHighSurrogate(u) && p < end && IsLowSurrogate(*p)) {
      const std::uint32_t code = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (*p++ - 0xDC00);
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      const unsigned code = IsHighSurrogate(u) || IsLowSurrogate(u) ? 0xFFFD : u;
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return pos;
}

}  // namespace

std::optional<DecodedText> DecodeUtf8Strict(std::string_view bytes) {
  const unsigned char* in = Bytes(bytes);
  return CountThenFill([&] { return DecodeUtf8Core<false, true>(in, bytes.size(), nullptr); },
                       [&](char16_t* out) { DecodeUtf8Core<true, true>(in, bytes.size(), out); });
}

DecodedText DecodeUtf8Lenient(std::string_view bytes) {
  const unsigned char* in = Bytes(bytes);
  return *CountThenFill([&] { return DecodeUtf8Core<false, false>(in, bytes.size(), nullptr); },
                        [&](char16_t* out) { DecodeUtf8Core<true, false>(in, bytes.size(), out); });
}

DecodedText DecodeUtf16(std::string_view bytes, bool bigEndian) {
  const unsigned char* in = Bytes(bytes);
  const std::size_t units = bytes.size() / 2;
  DecodedText decoded =
      bigEndian ? *CountThenFill([&] { return DecodeUtf16Core<false, true>(in, units, nullptr); },
                                 [&](char16_t* out) { DecodeUtf16Core<true, true>(in, units, out); })
                : *CountThenFill([&] { return DecodeUtf16Core<false, false>(in, units, nullptr); },
                                 [&](char16_t* out) { DecodeUtf16Core<true, false>(in, units, out); });
  if (bytes.size() % 2 != 0) decoded.Lossy = true;
  return decoded;
}

DecodedText NormaliseDecodedText(std::u16string_view text) {
  // The text's own code units, read as bytes in this machine's order.
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return DecodeUtf16(bytes, std::endian::native == std::endian::big);
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  const std::size_t start = out.size();
  out.resize(start + EncodeUtf8Core<false>(text, nullptr));
  EncodeUtf8Core<true>(text, reinterpret_cast<unsigned char*>(out.data() + start));
}

void AppendUtf16(std::string& out, std::u16string_view text, bool bigEndian) {
  const std::size_t start = out.size();
  out.resize(start + 2 * text.size());
  char* o = out.data() + start;
  if (bigEndian == (std::endian::native == std::endian::big)) {
    std::memcpy(o, text.data(), 2 * text.size());
    return;
  }
  const std::size_t high = bigEndian ? 0 : 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned u = text[i];
    o[2 * i + high] = static_cast<char>(u >> 8);
    o[2 * i + (1 - high)] = static_cast<char>(u & 0xFF);
  }
}

std::u16string ReplaceUnpairedSurrogates(std::u16string_view text) {
  std::u16string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const char16_t u = result[i];
    if (IsHighSurrogate(u) && i + 1 < result.size() && IsLowSurrogate(result[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      result[i] = kReplacement;
    }
  }
  return result;
}

}  // namespace noruteka
