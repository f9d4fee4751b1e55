// Hand-written UTF-8 and UTF-16 codecs that validate, decode and apply the line-break rule in one pass.
#include "storage/text_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 on x86-64 Linux only: g++ for Windows does not keep 32-byte values aligned on the stack.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define NORUTEKA_X86_64_SIMD 1
#endif

namespace noruteka {
namespace {

constexpr char16_t kCr = 0x0D;
constexpr char16_t kLf = 0x0A;
constexpr char16_t kReplacement = kReplacementCharacter;

// The line-break rule is local, which lets a block of input be judged at once: a CR followed by
// LF stays CR, a CR not followed by LF becomes CR LF; an LF preceded by CR stays LF, any other LF
// becomes CR LF. Scanned left to right this is exactly "CR LF is one break, a lone CR or LF is one
// break".

// Where decoded code units go: straight into the string. The string grows a chunk at a time;
// each chunk is zero-filled by resize() just before it is written, while it is hot in the
// cache, so the text's memory goes out to RAM once. What the string already holds is room too:
// a string decoded into piece after piece is not zero-filled again.
class UnitSink {
public:
  static constexpr std::size_t kChunk = 8192;
  explicit UnitSink(std::u16string& text) noexcept : text_(text) {}
  void Put(char16_t unit) noexcept { text_[used_++] = unit; }
  // Room for the up to 4 units of one scalar step.
  void MakeRoom() {
    if (used_ + 4 > text_.size()) Grow();
  }
  // Room for a run of plain units (see PlainUtf8Run).
  void MakeRunRoom() {
    if (used_ + 64 > text_.size()) Grow();
  }
  std::size_t Room() const noexcept { return text_.size() - used_; }
  char16_t* Cursor() noexcept { return text_.data() + used_; }
  void Advance(std::size_t units) noexcept { used_ += units; }
  void Finish() { text_.resize(used_); }

private:
  void Grow() { text_.resize(text_.size() + kChunk); }
  std::u16string& text_;
  std::size_t used_ = 0;
};

struct DecodeResult {
  bool Ok = true;
  bool Lossy = false;
};

// The length of the run of plain bytes at p: ASCII, no U+0000, and no CR or LF that the rule
// changes (a CR followed by LF and an LF preceded by CR stay as they are). Judged in blocks, each
// with the byte before and the byte after it, so p[-1] must exist; the run stops short of the
// end. The run is written widened to out.
std::size_t PlainUtf8Run(const unsigned char* p, const unsigned char* end, char16_t* out) noexcept {
  const unsigned char* const start = p;
#if defined(__SSE2__)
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
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(special));
    const unsigned plain = mask == 0 ? 16 : static_cast<unsigned>(std::countr_zero(mask));
    char16_t* o = out + (p - start);
    if (plain == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
    } else {
      for (unsigned i = 0; i < plain; ++i) o[i] = p[i];
    }
    p += plain;
    if (plain < 16) break;
  }
#else
  (void)end;
  (void)out;
#endif
  return static_cast<std::size_t>(p - start);
}

#if defined(NORUTEKA_X86_64_SIMD)
// The same in blocks of 32 bytes, for processors with AVX2 (chosen at run time).
[[gnu::target("avx2")]] std::size_t PlainUtf8RunAvx2(const unsigned char* p, const unsigned char* end,
                                                    char16_t* out) noexcept {
  const unsigned char* const start = p;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cr = _mm256_set1_epi8(0x0D);
  const __m256i lf = _mm256_set1_epi8(0x0A);
  while (end - p >= 33) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(v, cr));
    const __m256i loneLf = _mm256_andnot_si256(_mm256_cmpeq_epi8(prev, cr), _mm256_cmpeq_epi8(v, lf));
    const __m256i special = _mm256_or_si256(_mm256_or_si256(loneCr, loneLf), _mm256_cmpeq_epi8(v, zero));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(v) | _mm256_movemask_epi8(special));
    const unsigned plain = mask == 0 ? 32 : static_cast<unsigned>(std::countr_zero(mask));
    char16_t* o = out + (p - start);
    if (plain == 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
    } else {
      for (unsigned i = 0; i < plain; ++i) o[i] = p[i];
    }
    p += plain;
    if (plain < 32) break;
  }
  return static_cast<std::size_t>(p - start);
}
#endif

// Decodes UTF-8 (strictly, or with U+FFFD for each maximal ill-formed subpart), with the
// line-break rule or (Rule false) keeping every character as it is.
template <bool Strict, bool Rule = true>
DecodeResult DecodeUtf8Core(const unsigned char* in, std::size_t size, UnitSink& sink) {
#if defined(NORUTEKA_X86_64_SIMD)
  const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  DecodeResult result;
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  while (p < end) {
    // Runs of plain bytes (see PlainUtf8Run) pass through widened. The byte before the run
    // matters, so the very first byte takes the path below; so does a byte beyond ASCII, which
    // starts no run.
    if (p > in && *p < 0x80) {
      sink.MakeRunRoom();
      // A run never writes more units than the sink has room for.
      const unsigned char* limit = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), sink.Room());
#if defined(NORUTEKA_X86_64_SIMD)
      if (avx2) {
        const std::size_t run = PlainUtf8RunAvx2(p, limit, sink.Cursor());
        sink.Advance(run);
        p += run;
      }
#endif
      const std::size_t run = PlainUtf8Run(p, limit, sink.Cursor());
      sink.Advance(run);
      p += run;
      if (p >= end) break;
    }
    sink.MakeRoom();
    const unsigned c = *p;
    if (c < 0x80) {
      if (!Rule) {
        sink.Put(static_cast<char16_t>(c));
      } else if (c == 0x0D) {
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
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(c));
    std::uint32_t code = Utf8LeadBits(static_cast<unsigned char>(c), length);
    unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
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
      sink.Put(HighSurrogateOf(code));
      sink.Put(LowSurrogateOf(code));
    } else {
      sink.Put(static_cast<char16_t>(code));
    }
    p += length;
  }
  sink.Finish();
  return result;
}

// The length, in code units, of the run of plain units starting at unit i (i > 0): no U+0000,
// and no CR or LF that the rule changes. Stops short of unit `limit`. The run is written in
// this machine's order to out.
template <bool BigEndian>
std::size_t PlainUtf16Run(const unsigned char* in, std::size_t i, std::size_t limit, char16_t* out) noexcept {
  const std::size_t start = i;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i cr = _mm_set1_epi16(0x0D);
  const __m128i lf = _mm_set1_epi16(0x0A);
  auto load = [in](std::size_t unit) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * unit));
    if constexpr (BigEndian) return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return v;
  };
  while (limit - i >= 9) {
    const __m128i v = load(i);
    const __m128i prev = load(i - 1);
    const __m128i next = load(i + 1);
    const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi16(next, lf), _mm_cmpeq_epi16(v, cr));
    const __m128i loneLf = _mm_andnot_si128(_mm_cmpeq_epi16(prev, cr), _mm_cmpeq_epi16(v, lf));
    const __m128i special = _mm_or_si128(_mm_or_si128(loneCr, loneLf), _mm_cmpeq_epi16(v, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    const std::size_t plain = mask == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(mask)) / 2;
    char16_t* o = out + (i - start);
    if (plain == 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    } else {
      alignas(16) char16_t units[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(units), v);
      for (std::size_t k = 0; k < plain; ++k) o[k] = units[k];
    }
    i += plain;
    if (plain < 8) break;
  }
#else
  (void)in;
  (void)limit;
  (void)out;
#endif
  return i - start;
}

// Decodes UTF-16 code units stored as bytes in the given order.
template <bool BigEndian>
DecodeResult DecodeUtf16Core(const unsigned char* in, std::size_t units, UnitSink& sink) {
  DecodeResult result;
  auto unitAt = [in](std::size_t i) noexcept -> char16_t {
    const unsigned a = in[2 * i];
    const unsigned b = in[2 * i + 1];
    return static_cast<char16_t>(BigEndian ? (a << 8) | b : (b << 8) | a);
  };
  std::size_t i = 0;
  while (i < units) {
    if (i > 0) {
      sink.MakeRunRoom();
      const std::size_t limit = i + std::min(units - i, sink.Room());
      const std::size_t run = PlainUtf16Run<BigEndian>(in, i, limit, sink.Cursor());
      sink.Advance(run);
      i += run;
      if (i >= units) break;
    }
    sink.MakeRoom();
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
  sink.Finish();
  return result;
}

// Runs a decoder into out.Text, whose capacity is first set to `expected` units (a good guess
// spares the string from moving while it grows). Capacity the text does not use is never
// touched, so it costs address space, not memory.
template <typename Decode>
bool DecodeInto(DecodedText& out, std::size_t expected, Decode decode) {
  out.Text.reserve(expected);
  UnitSink sink(out.Text);
  const DecodeResult decoded = decode(sink);
  if (!decoded.Ok) return false;
  out.Lossy = decoded.Lossy;
  return true;
}

// Units are at most one per byte, plus one per lone CR or LF: a little room for those.
std::size_t ExpectedUnits(std::size_t units) noexcept { return units + units / 16 + 64; }

const unsigned char* Bytes(std::string_view bytes) noexcept {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}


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
      const char32_t code = CodePointOfPair(u, *p++);
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      const unsigned code = IsSurrogate(u) ? kReplacement : u;
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return pos;
}

}  // namespace

bool DecodeUtf8StrictInto(std::string_view bytes, DecodedText& out) {
  const unsigned char* in = Bytes(bytes);
  return DecodeInto(out, ExpectedUnits(bytes.size()),
                    [&](UnitSink& sink) { return DecodeUtf8Core<true>(in, bytes.size(), sink); });
}

void DecodeUtf8LenientInto(std::string_view bytes, DecodedText& out) {
  const unsigned char* in = Bytes(bytes);
  DecodeInto(out, ExpectedUnits(bytes.size()),
             [&](UnitSink& sink) { return DecodeUtf8Core<false>(in, bytes.size(), sink); });
}

void DecodeUtf16Into(std::string_view bytes, bool bigEndian, DecodedText& out) {
  const unsigned char* in = Bytes(bytes);
  const std::size_t units = bytes.size() / 2;
  if (bigEndian) {
    DecodeInto(out, ExpectedUnits(units), [&](UnitSink& sink) { return DecodeUtf16Core<true>(in, units, sink); });
  } else {
    DecodeInto(out, ExpectedUnits(units), [&](UnitSink& sink) { return DecodeUtf16Core<false>(in, units, sink); });
  }
  if (bytes.size() % 2 != 0) out.Lossy = true;
}

std::optional<DecodedText> DecodeUtf8Strict(std::string_view bytes) {
  DecodedText decoded;
  if (!DecodeUtf8StrictInto(bytes, decoded)) return std::nullopt;
  return decoded;
}

DecodedText DecodeUtf8Lenient(std::string_view bytes) {
  DecodedText decoded;
  DecodeUtf8LenientInto(bytes, decoded);
  return decoded;
}

std::u16string DecodeUtf8Text(std::string_view bytes) {
  DecodedText decoded;
  const unsigned char* in = Bytes(bytes);
  DecodeInto(decoded, ExpectedUnits(bytes.size()),
             [&](UnitSink& sink) { return DecodeUtf8Core<false, false>(in, bytes.size(), sink); });
  return std::move(decoded.Text);
}

DecodedText DecodeUtf16(std::string_view bytes, bool bigEndian) {
  DecodedText decoded;
  DecodeUtf16Into(bytes, bigEndian, decoded);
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

bool HasUnpairedSurrogate(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsSurrogate(text[i])) {
      return true;
    }
  }
  return false;
}

std::u16string ReplaceUnpairedSurrogates(std::u16string_view text) {
  std::u16string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const char16_t u = result[i];
    if (IsHighSurrogate(u) && i + 1 < result.size() && IsLowSurrogate(result[i + 1])) {
      ++i;
    } else if (IsSurrogate(u)) {
      result[i] = kReplacement;
    }
  }
  return result;
}

}  // namespace noruteka
