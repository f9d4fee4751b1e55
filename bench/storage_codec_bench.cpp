// Decoding with the line-break rule, and encoding, for every encoding, next to memcpy of the same bytes.
// Run: build/storage_codec_bench. Compare each row's bytes_per_second with Memcpy's of the same
// text. "Fresh" rows allocate the result as ReadMemoFile/WriteMemoFile do, so they also pay the first touch
// of new memory (page faults), which on some virtual machines costs more than the codec itself;
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1 shows them with transparent huge pages.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench_texts.h"
#include "storage/code_page.h"
#include "storage/memo_bytes_decoder.h"
#include "storage/memo_bytes_encoder.h"
#include "testkit/storage/memo_whole.h"
#include "text/byte_order_mark.h"
#include "text/text_codec.h"

namespace noruteka::bench {
namespace {

enum class Kind { Utf8, Utf16LE, Utf16BE, AnsiCp1252, AnsiCp932, AnsiUtf8 };

struct Sample {
  std::u16string Text;
  std::string Bytes;  // the file after its mark
};

const std::u16string& Source(bool japanese) {
  static const std::u16string ascii = MostlyAsciiText();
  static const std::u16string japaneseText = JapaneseText();
  return japanese ? japaneseText : ascii;
}

AnsiCodePage CodePageOf(Kind kind) {
  return AnsiCodePage::Named(kind == Kind::AnsiCp932 ? "CP932" : kind == Kind::AnsiCp1252 ? "CP1252" : "UTF-8");
}

TextEncoding EncodingOf(Kind kind) {
  switch (kind) {
    case Kind::Utf8: return TextEncoding::Utf8;
    case Kind::Utf16LE: return TextEncoding::Utf16LE;
    case Kind::Utf16BE: return TextEncoding::Utf16BE;
    default: return TextEncoding::Ansi;
  }
}

const Sample& SampleOf(Kind kind, bool japanese) {
  static Sample samples[6][2];
  Sample& sample = samples[static_cast<int>(kind)][japanese ? 1 : 0];
  if (sample.Text.empty()) {
    sample.Text = Source(japanese);
    sample.Bytes = test::EncodeMemoBytes(sample.Text, EncodingOf(kind), false, CodePageOf(kind));
  }
  return sample;
}

void Memcpy(benchmark::State& state, Kind kind, bool japanese) {
  const std::string& bytes = SampleOf(kind, japanese).Bytes;
  std::unique_ptr<char[]> target(new char[bytes.size()]);
  std::memset(target.get(), 1, bytes.size());
  for (auto _ : state) {
    std::memcpy(target.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Decoding as ReadMemoFile does it: a fresh string each time (its pages are new to the process).
void DecodeFresh(benchmark::State& state, Kind kind, bool japanese) {
  const Sample& sample = SampleOf(kind, japanese);
  const AnsiCodePage codePage = CodePageOf(kind);
  for (auto _ : state) {
    DecodedText decoded = test::DecodeMemoBytes(sample.Bytes, EncodingOf(kind), codePage, "bench");
    benchmark::DoNotOptimize(decoded.Text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.Bytes.size()));
}

// The ANSI code pages other than UTF-8 go through iconv, which allocates its own strings: they
// have only the "Fresh" figures.
bool ThroughIconv(Kind kind) { return kind == Kind::AnsiCp1252 || kind == Kind::AnsiCp932; }

// The codec alone: decoding into a string that keeps its capacity from one round to the next, of
// UTF-16 (DecodedText, the Windows memo) or of UTF-8 (DecodedUtf8, the Linux memo); unitsPerByte is
// the room the first, untimed round gives it.
template <class Decoded, std::size_t unitsPerByte>
void DecodeInto(benchmark::State& state, Kind kind, bool japanese) {
  if (ThroughIconv(kind)) {
    state.SkipWithError("iconv: see DecodeFresh");
    return;
  }
  const Sample& sample = SampleOf(kind, japanese);
  Decoded decoded;
  bool warm = false;  // the first round, untimed, gives the string its pages
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      decoded.Text.resize(unitsPerByte * sample.Bytes.size() + 16);
      warm = true;
      state.ResumeTiming();
    }
    switch (kind) {
      case Kind::Utf8: DecodeUtf8StrictInto(sample.Bytes, decoded); break;
      case Kind::Utf16LE: DecodeUtf16Into(sample.Bytes, false, decoded); break;
      case Kind::Utf16BE: DecodeUtf16Into(sample.Bytes, true, decoded); break;
      case Kind::AnsiUtf8: DecodeUtf8LenientInto(sample.Bytes, decoded); break;
      default: break;
    }
    benchmark::DoNotOptimize(decoded.Text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.Bytes.size()));
}
void Decode(benchmark::State& state, Kind kind, bool japanese) { DecodeInto<DecodedText, 2>(state, kind, japanese); }
// The same into a memo of UTF-8, as the Linux memo takes the text.
void DecodeIntoUtf8(benchmark::State& state, Kind kind, bool japanese) {
  DecodeInto<DecodedUtf8, 3>(state, kind, japanese);
}

// Encoding out of a memo of UTF-8, as a save from the Linux memo does it: a fresh string each time.
void EncodeFromUtf8(benchmark::State& state, Kind kind, bool japanese) {
  const Sample& sample = SampleOf(kind, japanese);
  const AnsiCodePage codePage = CodePageOf(kind);
  std::string memo;
  AppendMemoUtf8(memo, sample.Text);
  for (auto _ : state) {
    std::string bytes = test::EncodeMemoBytes(std::string_view(memo), EncodingOf(kind), false, codePage);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.Bytes.size()));
}

// Encoding as WriteMemoFile does it: a fresh string each time.
void EncodeFresh(benchmark::State& state, Kind kind, bool japanese) {
  const Sample& sample = SampleOf(kind, japanese);
  const AnsiCodePage codePage = CodePageOf(kind);
  for (auto _ : state) {
    std::string bytes = test::EncodeMemoBytes(sample.Text, EncodingOf(kind), false, codePage);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.Bytes.size()));
}

// The codec alone: encoding into a string that keeps its capacity.
void Encode(benchmark::State& state, Kind kind, bool japanese) {
  if (ThroughIconv(kind)) {
    state.SkipWithError("iconv: see EncodeFresh");
    return;
  }
  const Sample& sample = SampleOf(kind, japanese);
  std::string bytes;
  bool warm = false;  // the first round, untimed, gives the string its pages
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      bytes.resize(sample.Bytes.size() + 16);
      warm = true;
      state.ResumeTiming();
    }
    bytes.clear();
    switch (kind) {
      case Kind::Utf8:
      case Kind::AnsiUtf8: AppendUtf8(bytes, sample.Text); break;
      case Kind::Utf16LE: AppendUtf16(bytes, sample.Text, false); break;
      case Kind::Utf16BE: AppendUtf16(bytes, sample.Text, true); break;
      default: break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.Bytes.size()));
}

#define NORUTEKA_CODEC_BENCH(name, kind, japanese)                                                       \
  BENCHMARK_CAPTURE(Memcpy, name, kind, japanese)->Unit(benchmark::kMillisecond)->UseRealTime();         \
  BENCHMARK_CAPTURE(Decode, name, kind, japanese)->Unit(benchmark::kMillisecond)->UseRealTime();         \
  BENCHMARK_CAPTURE(DecodeFresh, name, kind, japanese)->Unit(benchmark::kMillisecond)->UseRealTime();    \
  BENCHMARK_CAPTURE(DecodeIntoUtf8, name, kind, japanese)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(EncodeFromUtf8, name, kind, japanese)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(Encode, name, kind, japanese)->Unit(benchmark::kMillisecond)->UseRealTime();         \
  BENCHMARK_CAPTURE(EncodeFresh, name, kind, japanese)->Unit(benchmark::kMillisecond)->UseRealTime()

NORUTEKA_CODEC_BENCH(utf8_ascii, Kind::Utf8, false);
NORUTEKA_CODEC_BENCH(utf8_japanese, Kind::Utf8, true);
NORUTEKA_CODEC_BENCH(utf16le_ascii, Kind::Utf16LE, false);
NORUTEKA_CODEC_BENCH(utf16le_japanese, Kind::Utf16LE, true);
NORUTEKA_CODEC_BENCH(utf16be_ascii, Kind::Utf16BE, false);
NORUTEKA_CODEC_BENCH(utf16be_japanese, Kind::Utf16BE, true);
NORUTEKA_CODEC_BENCH(ansi_cp1252_ascii, Kind::AnsiCp1252, false);
NORUTEKA_CODEC_BENCH(ansi_cp932_japanese, Kind::AnsiCp932, true);
NORUTEKA_CODEC_BENCH(ansi_utf8_ascii, Kind::AnsiUtf8, false);
NORUTEKA_CODEC_BENCH(ansi_utf8_japanese, Kind::AnsiUtf8, true);

}  // namespace
}  // namespace noruteka::bench
