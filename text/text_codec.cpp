// Hand-written UTF-8 and UTF-16 codecs that validate, decode and apply the line-break rule in one pass.
#include "text/text_codec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text/plain_runs.h"
#include "text/vector_ops.h"

namespace noruteka {
namespace {

constexpr char16_t kCr = 0x0D;
constexpr char16_t kLf = 0x0A;
constexpr char16_t kReplacement = kReplacementCharacter;

// Where decoded units go: straight into the string (of char16_t, or of char for a memo of UTF-8).
// The string grows a chunk at a time; each chunk is zero-filled by resize() just before it is
// written, while it is hot in the cache, so the text's memory goes out to RAM once. What the
// string already holds is room too: a string decoded into piece after piece is not zero-filled
// again. A chunk is no longer than the units expected: a short piece clears no more than it needs.
template <class Unit>
class UnitSink {
public:
  static constexpr std::size_t kChunk = 8192;
  // Room for a run of plain units (see MakeRunRoom), and so the smallest chunk.
  static constexpr std::size_t kRunRoom = 64;
  UnitSink(std::basic_string<Unit>& text, std::size_t expectedUnits) noexcept
      : text_(text), chunk_(std::clamp(expectedUnits, kRunRoom, kChunk)) {}
  void Put(char16_t unit) noexcept { text_[used_++] = static_cast<Unit>(unit); }
  // A code point in the sink's units (for a memo of UTF-8, a surrogate as its own three bytes).
  // Written at the cursor, and counted once: the stores then need not reload the count.
  void PutCode(char32_t code) noexcept {
    Unit* out = Cursor();
    std::size_t written = 0;
    auto put = [out, &written](auto unit) noexcept { out[written++] = static_cast<Unit>(unit); };
    if constexpr (sizeof(Unit) == 1) {
      WriteUtf8(code, put);
    } else {
      WriteUtf16(code, put);
    }
    Advance(written);
  }
  // U+FFFD in the sink's units.
  void PutReplacement() noexcept { PutCode(kReplacementCharacter); }
  // The well-formed UTF-8 sequence at p (before end) in the sink's units, into the room for four
  // units MakeRoom made. A memo of UTF-8 takes it as it is: four bytes at once where the input has
  // them (a copy of the sequence's own length, which the compiler cannot see, measured slower),
  // and the cursor moves by its length.
  [[gnu::always_inline]] void PutSequence(const unsigned char* p, const unsigned char* end,
                                          const Utf8Sequence& sequence) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      Unit* out = Cursor();
      if (end - p >= 4) {
        std::memcpy(out, p, 4);
      } else {
        for (std::size_t k = 0; k < sequence.Length; ++k) out[k] = static_cast<Unit>(p[k]);
      }
      Advance(sequence.Length);
    } else {
      PutCode(sequence.Code);
    }
  }
  // Room for the up to 4 units of one scalar step.
  void MakeRoom() {
    if (used_ + 4 > text_.size()) Grow();
  }
  // Room for a run of plain units (see PlainUtf8Run).
  void MakeRunRoom() {
    if (used_ + kRunRoom > text_.size()) Grow();
  }
  std::size_t Room() const noexcept { return text_.size() - used_; }
  Unit* Cursor() noexcept { return text_.data() + used_; }
  void Advance(std::size_t units) noexcept { used_ += units; }
  void Finish() { text_.resize(used_); }

private:
  void Grow() { text_.resize(text_.size() + chunk_); }
  std::basic_string<Unit>& text_;
  std::size_t chunk_;
  std::size_t used_ = 0;
};

// Puts one UTF-16 code unit, or a pair (high, low) when low is not 0, in the sink's units. A memo
// of UTF-8 keeps an unpaired surrogate as its own three-byte sequence.
template <class Unit>
void PutUnits(UnitSink<Unit>& sink, char16_t unit, char16_t low = 0) noexcept {
  if constexpr (sizeof(Unit) == 2) {
    sink.Put(unit);
    if (low != 0) sink.Put(low);
  } else {
    sink.PutCode(low != 0 ? CodePointOfPair(unit, low) : unit);
  }
}

struct DecodeResult {
  bool Ok = true;
  bool Lossy = false;
};

// The plain runs of the decoders (plain_runs.h) in blocks of 16 bytes; none without SSE2.
template <class Out>
std::size_t PlainUtf8Run(const unsigned char* p, const unsigned char* end, Out* out) noexcept {
#if defined(__SSE2__)
  return simd::PlainUtf8Run<simd::Sse2>(p, end, out);
#else
  (void)p;
  (void)end;
  (void)out;
  return 0;
#endif
}

template <bool BigEndian, class Out>
std::size_t PlainUtf16Run(const unsigned char* in, std::size_t i, std::size_t limit, Out* out) noexcept {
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
template <class Unit>
void PutByRule(UnitSink<Unit>& sink, char16_t unit, char16_t previous, char16_t next, DecodeResult& result) noexcept {
  if (unit == kCr) {
    sink.Put(kCr);
    if (next != kLf) sink.Put(kLf);
  } else if (unit == kLf) {
    if (previous != kCr) sink.Put(kCr);
    sink.Put(kLf);
  } else if (unit == 0) {
    sink.PutReplacement();
    result.Lossy = true;
  } else {
    PutUnits(sink, unit);
  }
}

// Decodes UTF-8 (strictly, or with U+FFFD for each maximal ill-formed subpart), with the
// line-break rule or (Rule false) keeping every character as it is.
template <bool Strict, bool Rule = true, class Unit>
DecodeResult DecodeUtf8Core(const unsigned char* in, std::size_t size, UnitSink<Unit>& sink) {
  DecodeResult result;
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  while (p < end) {
    // Runs of plain bytes (see PlainUtf8Run) pass through, widened for UTF-16. The byte before the run
    // matters, so the very first byte takes the path below; so does a byte beyond ASCII, which
    // starts no run.
    if (p > in && *p < 0x80) {
      sink.MakeRunRoom();
      // A run never writes more units than the sink has room for.
      const unsigned char* limit = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), sink.Room());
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
    // A multi-byte sequence, or its maximal ill-formed subpart.
    const Utf8Sequence sequence = ReadUtf8Sequence(p, end);
    if (!sequence.WellFormed) [[unlikely]] {
      if constexpr (Strict) {
        result.Ok = false;
        return result;
      }
      sink.PutReplacement();
      result.Lossy = true;
      p += sequence.Length;
      continue;
    }
    sink.PutSequence(p, end, sequence);
    p += sequence.Length;
  }
  sink.Finish();
  return result;
}

// Decodes UTF-16 code units stored as bytes in the given order.
template <bool BigEndian, class Unit>
DecodeResult DecodeUtf16Core(const unsigned char* in, std::size_t units, UnitSink<Unit>& sink) {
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
    const char16_t unit = unitAt(i);
    if constexpr (sizeof(Unit) == 1) {
      if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
        PutUnits(sink, unit, unitAt(i + 1));
        i += 2;
        continue;
      }
    }
    PutByRule(sink, unit, i == 0 ? 0 : unitAt(i - 1), i + 1 == units ? 0 : unitAt(i + 1), result);
    ++i;
  }
  sink.Finish();
  return result;
}

// Runs a decoder into out.Text, whose capacity is first set to `expected` units (a good guess
// spares the string from moving while it grows). Capacity the text does not use is never
// touched, so it costs address space, not memory.
template <class Unit, typename Decode>
bool DecodeInto(Decoded<Unit>& out, std::size_t expected, Decode decode) {
  out.Text.reserve(expected);
  UnitSink<Unit> sink(out.Text, expected);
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
  auto put = [&](unsigned char byte) noexcept {
    if constexpr (Write) out[pos] = byte;
    ++pos;
  };
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
#if defined(__SSE2__)
    // Eight units of ASCII at a time.
    using V = simd::Sse2;
    while (end - p >= 8) {
      const V::Vector v = V::Load(p);
      if (V::ByteMask(V::AboveAscii16(v)) != 0) break;
      if constexpr (Write) V::StoreNarrowed(reinterpret_cast<char*>(out + pos), v);
      pos += 8;
      p += 8;
    }
    if (p >= end) break;
#endif
    const char16_t u = *p++;
    char32_t code = u;
    if (IsSurrogate(u)) {
      // A pair is one code point; a half alone is written as U+FFFD.
      code = IsHighSurrogate(u) && p < end && IsLowSurrogate(*p) ? CodePointOfPair(u, *p++) : kReplacement;
    }
    WriteUtf8(code, put);
  }
  return pos;
}

// Writes UTF-8 (well-formed: the caller checked it) at o as UTF-16 code units stored as bytes, in
// the byte order fixed here; returns the bytes written.
template <bool BigEndian>
std::size_t Utf16BytesFromUtf8(std::string_view utf8, char* const begin) noexcept {
  char* o = begin;
  auto put = [&o](unsigned unit) noexcept {
    o[BigEndian ? 0 : 1] = static_cast<char>(unit >> 8);
    o[BigEndian ? 1 : 0] = static_cast<char>(unit & 0xFF);
    o += 2;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = p + utf8.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      for (int k = 0; k < 8; ++k) put(p[k]);
      p += 8;
    }
    if (p == end) break;
    const Utf8Sequence sequence = ReadUtf8Sequence<Utf8Rule::AlreadyJudged>(p, end);
    p += sequence.Length;
    WriteUtf16(sequence.Code, put);
  }
  return static_cast<std::size_t>(o - begin);
}

template <class Unit>
bool DecodeUtf8StrictAs(std::string_view bytes, Decoded<Unit>& out) {
  const unsigned char* in = Bytes(bytes);
  return DecodeInto(out, ExpectedUnits(bytes.size()),
                    [&](UnitSink<Unit>& sink) { return DecodeUtf8Core<true>(in, bytes.size(), sink); });
}

template <class Unit>
void DecodeUtf8LenientAs(std::string_view bytes, Decoded<Unit>& out) {
  const unsigned char* in = Bytes(bytes);
  DecodeInto(out, ExpectedUnits(bytes.size()),
             [&](UnitSink<Unit>& sink) { return DecodeUtf8Core<false>(in, bytes.size(), sink); });
}

template <class Unit>
void DecodeUtf16As(std::string_view bytes, bool bigEndian, Decoded<Unit>& out) {
  const unsigned char* in = Bytes(bytes);
  const std::size_t units = bytes.size() / 2;
  // A unit becomes at most three bytes of UTF-8.
  const std::size_t expected = ExpectedUnits(sizeof(Unit) == 1 ? 3 * units : units);
  if (bigEndian) {
    DecodeInto(out, expected, [&](UnitSink<Unit>& sink) { return DecodeUtf16Core<true>(in, units, sink); });
  } else {
    DecodeInto(out, expected, [&](UnitSink<Unit>& sink) { return DecodeUtf16Core<false>(in, units, sink); });
  }
  if (bytes.size() % 2 != 0) out.Lossy = true;
}

}  // namespace

bool DecodeUtf8StrictInto(std::string_view bytes, DecodedText& out) { return DecodeUtf8StrictAs(bytes, out); }
bool DecodeUtf8StrictInto(std::string_view bytes, DecodedUtf8& out) { return DecodeUtf8StrictAs(bytes, out); }
void DecodeUtf8LenientInto(std::string_view bytes, DecodedText& out) { DecodeUtf8LenientAs(bytes, out); }
void DecodeUtf8LenientInto(std::string_view bytes, DecodedUtf8& out) { DecodeUtf8LenientAs(bytes, out); }
void DecodeUtf16Into(std::string_view bytes, bool bigEndian, DecodedText& out) { DecodeUtf16As(bytes, bigEndian, out); }
void DecodeUtf16Into(std::string_view bytes, bool bigEndian, DecodedUtf8& out) { DecodeUtf16As(bytes, bigEndian, out); }

void ApplyLineRuleInto(std::u16string_view text, DecodedText& out) {
  // The code units are read where they lie, in this machine's order.
  const std::string_view units(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  DecodeUtf16As(units, std::endian::native == std::endian::big, out);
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
             [&](UnitSink<char16_t>& sink) { return DecodeUtf8Core<false, false>(in, bytes.size(), sink); });
  return std::move(decoded.Text);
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

void AppendUtf16FromUtf8(std::string& out, std::string_view utf8, bool bigEndian) {
  const std::size_t start = out.size();
  out.resize(start + 2 * utf8.size());
  char* const begin = out.data() + start;
  const std::size_t written =
      bigEndian ? Utf16BytesFromUtf8<true>(utf8, begin) : Utf16BytesFromUtf8<false>(utf8, begin);
  out.resize(start + written);
}

void AppendMemoUtf8(std::string& out, std::u16string_view units) {
  DecodedUtf8 decoded;
  decoded.Text.swap(out);
  const std::size_t start = decoded.Text.size();
  decoded.Text.resize(start + 3 * units.size());
  UnitSink<char> sink(decoded.Text, 3 * units.size());
  sink.Advance(start);
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      PutUnits(sink, units[i], units[i + 1]);
      ++i;
    } else {
      PutUnits(sink, units[i]);
    }
  }
  sink.Finish();
  decoded.Text.swap(out);
}

std::size_t ReadMemoUtf8Character(std::string_view bytes, std::size_t at, char16_t (&units)[2],
                                  std::size_t& count) noexcept {
  const char c = bytes[at];
  if (c == '\r' || c == '\n') {
    units[0] = u'\r';
    units[1] = u'\n';
    count = 2;
    return c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // A surrogate's own three bytes are what a memo of UTF-8 made of an unpaired surrogate.
  const Utf8Sequence sequence = ReadUtf8Sequence<Utf8Rule::SurrogatesKept>(p + at, p + bytes.size());
  count = 0;
  WriteUtf16(sequence.WellFormed ? sequence.Code : kReplacement,
             [&](char16_t unit) noexcept { units[count++] = unit; });
  return sequence.WellFormed ? sequence.Length : 1;
}

std::size_t CleanMemoUtf8Run(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Runs of plain ASCII (PlainUtf8Run: CR and LF in pairs, no NUL) in blocks; the run looks at
    // the byte before it, so the first byte takes the path below.
    if (i > 0 && p[i] < 0x80) {
      i += PlainUtf8Run(p + i, p + size, static_cast<void*>(nullptr));
      if (i == size) break;
    }
    const unsigned c = p[i];
    if (c < 0x80) {
      if (c == kCr) {
        if (i + 1 == size || p[i + 1] != kLf) break;
        i += 2;
      } else if (c == kLf) {
        // The LF of a CR LF whose CR a plain run took: the pair is clean as it is.
        if (i == 0 || p[i - 1] != kCr) break;
        ++i;
      } else {
        ++i;
      }
      continue;
    }
    const Utf8Sequence sequence = ReadUtf8Sequence(p + i, p + size);
    if (!sequence.WellFormed) break;
    i += sequence.Length;
  }
  return i;
}

std::u16string MemoUtf8ToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char16_t units[2];
    std::size_t count = 0;
    i += ReadMemoUtf8Character(bytes, i, units, count);
    text.append(units, count);
  }
  return text;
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
