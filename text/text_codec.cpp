// Hand-written UTF-8 and UTF-16 codecs that validate, decode and apply the line-break rule in one pass.
#include "text/text_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text/plain_runs.h"

namespace noruteka {
namespace {

constexpr char16_t kCr = 0x0D;
constexpr char16_t kLf = 0x0A;
constexpr char16_t kReplacement = kReplacementCharacter;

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

// The plain runs of the decoders (plain_runs.h) in blocks of 16 bytes; none without SSE2.
std::size_t PlainUtf8Run(const unsigned char* p, const unsigned char* end, char16_t* out) noexcept {
#if defined(__SSE2__)
  return simd::PlainUtf8Run<simd::Sse2>(p, end, out);
#else
  (void)p;
  (void)end;
  (void)out;
  return 0;
#endif
}

template <bool BigEndian>
std::size_t PlainUtf16Run(const unsigned char* in, std::size_t i, std::size_t limit, char16_t* out) noexcept {
#if defined(__SSE2__)
  return simd::PlainUtf16Run<simd::Sse2, BigEndian>(in, i, limit, out);
#else
  (void)in;
  (void)i;
  (void)limit;
  (void)out;
  return 0;
#endif
}

// The line-break rule (text_codec.h) and the U+0000 rule for one unit, given the units before and
// after it (0 where there is none).
void PutByRule(UnitSink& sink, char16_t unit, char16_t previous, char16_t next, DecodeResult& result) noexcept {
  if (unit == kCr) {
    sink.Put(kCr);
    if (next != kLf) sink.Put(kLf);
  } else if (unit == kLf) {
    if (previous != kCr) sink.Put(kCr);
    sink.Put(kLf);
  } else if (unit == 0) {
    sink.Put(kReplacement);
    result.Lossy = true;
  } else {
    sink.Put(unit);
  }
}

// Decodes UTF-8 (strictly, or with U+FFFD for each maximal ill-formed subpart), with the
// line-break rule or (Rule false) keeping every character as it is.
template <bool Strict, bool Rule = true>
DecodeResult DecodeUtf8Core(const unsigned char* in, std::size_t size, UnitSink& sink) {
#if defined(NORUTEKA_AVX2_RUNS)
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
#if defined(NORUTEKA_AVX2_RUNS)
      if (avx2) {
        const std::size_t run = simd::PlainUtf8RunAvx2(p, limit, sink.Cursor());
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
      if constexpr (Rule) {
        PutByRule(sink, static_cast<char16_t>(c), p == in ? 0 : p[-1], p + 1 == end ? 0 : p[1], result);
      } else {
        sink.Put(static_cast<char16_t>(c));
      }
      ++p;
      continue;
    }
    // A multi-byte sequence: the lead byte fixes its length and the range of the second byte
    // (which excludes overlong forms, surrogates and values above U+10FFFF).
    const Utf8Lead lead = Utf8LeadOf(static_cast<unsigned char>(c));
    const std::size_t length = lead.Length;
    std::uint32_t code = lead.Bits;
    unsigned low = lead.SecondLow;
    unsigned high = lead.SecondHigh;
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
    PutByRule(sink, unitAt(i), i == 0 ? 0 : unitAt(i - 1), i + 1 == units ? 0 : unitAt(i + 1), result);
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
