// Detecting the mark, decoding the text after it piece by piece, and encoding the text a save writes.
#include "storage/memo_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "storage/errors.h"
#include "storage/os_file.h"

namespace noruteka {
namespace {

// Room before Room() for the bytes a piece leaves to the next one: an unfinished UTF-8 sequence
// and a CR (4 bytes), a CR code unit and an odd byte (3), or a code page's unfinished character.
constexpr std::size_t kWaitingRoom = 64;

constexpr char kCrByte = '\r';

bool IsCrUnit(const char* unit, bool bigEndian) noexcept {
  return bigEndian ? unit[0] == 0 && unit[1] == kCrByte : unit[0] == kCrByte && unit[1] == 0;
}

// Where a piece of UTF-8 can end so that the decoders judge every byte before it as they would in
// the whole file: before a sequence whose lead byte is among the last three bytes and whose length
// reaches past the piece. The decoders never take a byte of C0..FF as a continuation, so cutting
// before one changes nothing.
std::size_t Utf8ReadyEnd(std::string_view chunk) noexcept {
  const std::size_t size = chunk.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(chunk[size - back]);
    if (c < 0x80) break;
    if (c >= 0xC0) {
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return length > back ? size - back : size;
    }
  }
  return size;
}

// "Bytes after the mark hold no character": the rule for a file whose text came out empty.
void RequireSomeCharacter(std::uint64_t bytesAfterMark, std::uint64_t units, const PathString& fileName) {
  if (bytesAfterMark > 0 && units == 0) {
    throw EEncodingError(u"The bytes of \"" + PathForMessage(fileName) + u"\" after its mark hold no character");
  }
}

bool ThroughCodePage(TextEncoding encoding, bool codePageIsUtf8) noexcept {
  return encoding == TextEncoding::Ansi && !codePageIsUtf8;
}

// Whether the code page turns each ASCII byte into the same character and back, with no shift
// state and no lead byte below 0x80 (a stateful or EBCDIC code page fails this). Runs of ASCII
// then pass through without the system's conversion, which is many times slower.
bool AsciiPassesThrough(const std::string& codePage) {
  std::string ascii(0x80, '\0');
  std::u16string expected(0x80, u'\0');
  for (unsigned c = 0; c < 0x80; ++c) {
    ascii[c] = static_cast<char>(c);
    expected[c] = static_cast<char16_t>(c);
  }
  std::u16string decoded;
  bool lossy = false;
  os::CodePageDecoder(codePage).Decode(ascii, true, decoded, lossy);
  return !lossy && decoded == expected;
}

// The length of the run of ASCII bytes at `at`, judged eight bytes at a time.
std::size_t AsciiRun(std::string_view bytes, std::size_t at) noexcept {
  const std::size_t start = at;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at - start;
}

// Runs of ASCII shorter than this go to the system with the characters around them: a call of
// the system's conversion costs more than converting a few bytes.
constexpr std::size_t kLongAsciiRun = 16;

// The first position from `from` on (from > 0) whose byte and the byte before it are both ASCII,
// judged eight positions at a time; the size of bytes when there is none.
std::size_t NextAsciiAfterAscii(std::string_view bytes, std::size_t from) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = from;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t here;
    std::uint64_t before;
    std::memcpy(&here, p + at, sizeof here);
    std::memcpy(&before, p + at - 1, sizeof before);
    const std::uint64_t both = ~(here | before) & 0x8080808080808080ull;
    if (both != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(both) : std::countl_zero(both);
      return at + static_cast<std::size_t>(bit) / 8;
    }
  }
  for (; at < bytes.size(); ++at) {
    if (p[at] < 0x80 && p[at - 1] < 0x80) return at;
  }
  return bytes.size();
}

// The first position from `from` on (from > 0) that starts a run of kLongAsciiRun ASCII bytes
// (or one that reaches the end) and a character: its byte and the byte before it are ASCII. The
// size of bytes when there is none; run is set to the run's length.
std::size_t NextLongAsciiRun(std::string_view bytes, std::size_t from, std::size_t& run) noexcept {
  std::size_t at = from;
  run = 0;
  while (at < bytes.size()) {
    at = NextAsciiAfterAscii(bytes, at);
    if (at == bytes.size()) break;
    run = AsciiRun(bytes, at);
    if (run >= kLongAsciiRun || at + run == bytes.size()) return at;
    at += run;
  }
  run = 0;
  return bytes.size();
}

// The same in UTF-16, where every unit starts a character; four units at a time.
std::size_t AsciiRun(std::u16string_view units, std::size_t at) noexcept {
  const std::size_t start = at;
  for (; at + 4 <= units.size(); at += 4) {
    std::uint64_t word;
    std::memcpy(&word, units.data() + at, sizeof word);
    if ((word & 0xFF80FF80FF80FF80ull) != 0) break;
  }
  while (at < units.size() && units[at] < 0x80) ++at;
  return at - start;
}

std::size_t NextLongAsciiRun(std::u16string_view units, std::size_t from, std::size_t& run) noexcept {
  for (std::size_t at = from; at < units.size(); ++at) {
    if (units[at] < 0x80) {
      run = AsciiRun(units, at);
      if (run >= kLongAsciiRun || at + run == units.size()) return at;
      at += run - 1;
    }
  }
  run = 0;
  return units.size();
}

// Appends ASCII bytes to text as code units.
void AppendWidened(std::u16string& text, std::string_view ascii) {
  const std::size_t used = text.size();
  text.resize(used + ascii.size());
  char16_t* out = text.data() + used;
  const auto* in = reinterpret_cast<const unsigned char*>(ascii.data());
  for (std::size_t i = 0; i < ascii.size(); ++i) out[i] = in[i];
}

}  // namespace

DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept {
  if (bytes.starts_with("\xEF\xBB\xBF")) return {TextEncoding::Utf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return {TextEncoding::Utf16LE, 2};
  if (bytes.starts_with("\xFE\xFF")) return {TextEncoding::Utf16BE, 2};
  return {defaultEncoding, 0};
}

// ---- Decoding ------------------------------------------------------------------------------------

MemoBytesDecoder::MemoBytesDecoder(TextEncoding encoding, const AnsiCodePage& codePage, const PathString& fileName,
                                   std::size_t pieceBytes)
    : encoding_(encoding),
      codePageIsUtf8_(codePage.IsUtf8()),
      fileName_(fileName),
      pieceBytes_(std::max<std::size_t>(pieceBytes, 1)),
      buffer_(new char[kWaitingRoom + pieceBytes_]) {
  if (ThroughCodePage(encoding_, codePageIsUtf8_)) {
    codePage_ = std::make_unique<os::CodePageDecoder>(codePage.Name());
    asciiPassesThrough_ = AsciiPassesThrough(codePage.Name());
  }
}

MemoBytesDecoder::~MemoBytesDecoder() = default;

std::span<char> MemoBytesDecoder::Room() noexcept { return std::span<char>(buffer_.get() + kWaitingRoom, pieceBytes_); }

// The end of the bytes of a piece that can be decoded now; the rest waits for the next piece.
// A CR waits too: whether an LF follows decides the line break.
std::size_t MemoBytesDecoder::ReadyEnd(std::string_view chunk) const noexcept {
  switch (encoding_) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
      std::size_t end = chunk.size() & ~std::size_t{1};
      if (end >= 2 && IsCrUnit(chunk.data() + end - 2, encoding_ == TextEncoding::Utf16BE)) end -= 2;
      return end;
    }
    case TextEncoding::Utf8:
    case TextEncoding::Ansi: break;
  }
  if (codePage_) return chunk.size();  // the code page's decoder says itself what it took
  std::size_t end = Utf8ReadyEnd(chunk);
  if (end > 0 && chunk[end - 1] == kCrByte) --end;
  return end;
}

std::u16string_view MemoBytesDecoder::Decode(std::size_t size) {
  bytes_ += size;
  const std::string_view chunk(buffer_.get() + kWaitingRoom - waiting_, waiting_ + size);
  std::size_t ready = ReadyEnd(chunk);
  std::u16string_view text;
  if (ready > 0) text = DecodeChunk(chunk.substr(0, ready), false, ready);
  // What waits moves to just before Room(), in front of the next piece.
  const std::string_view rest = chunk.substr(ready);
  if (rest.size() > kWaitingRoom) {
    throw EEncodingError(u"The characters of the code page of \"" + PathForMessage(fileName_) +
                         u"\" are longer than a piece of the file can carry");
  }
  std::memmove(buffer_.get() + kWaitingRoom - rest.size(), rest.data(), rest.size());
  waiting_ = rest.size();
  return text;
}

std::u16string_view MemoBytesDecoder::Finish() {
  const std::string_view chunk(buffer_.get() + kWaitingRoom - waiting_, waiting_);
  waiting_ = 0;
  std::size_t taken = 0;
  const std::u16string_view text = DecodeChunk(chunk, true, taken);
  RequireSomeCharacter(bytes_, units_, fileName_);
  return text;
}

// Decodes a chunk that ends where ReadyEnd said (or is the last one) with the decoders of
// text_codec.h; taken says how many of its bytes were used (a code page may leave some).
std::u16string_view MemoBytesDecoder::DecodeChunk(std::string_view chunk, bool last, std::size_t& taken) {
  taken = chunk.size();
  switch (encoding_) {
    case TextEncoding::Utf8:
      if (!DecodeUtf8StrictInto(chunk, decoded_)) {
        throw EEncodingError(u"The file \"" + PathForMessage(fileName_) +
                             u"\" carries the UTF-8 mark but its bytes are not well-formed UTF-8");
      }
      break;
    case TextEncoding::Utf16LE: DecodeUtf16Into(chunk, false, decoded_); break;
    case TextEncoding::Utf16BE: DecodeUtf16Into(chunk, true, decoded_); break;
    case TextEncoding::Ansi:
      if (!codePage_) {
        DecodeUtf8LenientInto(chunk, decoded_);
        break;
      }
      // The code page's text gets the line-break rule like UTF-16 in this machine's order; a CR
      // at its end waits for the next piece's text.
      converted_.clear();
      if (crWaits_) converted_ += u'\r';
      crWaits_ = false;
      {
        bool lossy = false;
        taken = ConvertCodePage(chunk, last, lossy);
        lossy_ = lossy_ || lossy;
      }
      if (!last && !converted_.empty() && converted_.back() == u'\r') {
        converted_.pop_back();
        crWaits_ = true;
      }
      DecodeUtf16Into(std::string_view(reinterpret_cast<const char*>(converted_.data()), converted_.size() * 2),
                      std::endian::native == std::endian::big, decoded_);
      break;
  }
  lossy_ = lossy_ || decoded_.Lossy;
  units_ += decoded_.Text.size();
  return decoded_.Text;
}

// The code page's conversion of chunk, appended to converted_; returns the bytes it took. Where
// ASCII passes through, each run of ASCII bytes that starts a character is widened here: a chunk
// starts a character, and so does any byte after a byte below 0x80 (which always ends one), so
// the system converts only what lies between, each part ending where a character ends.
std::size_t MemoBytesDecoder::ConvertCodePage(std::string_view chunk, bool last, bool& lossy) {
  if (!asciiPassesThrough_) return codePage_->Decode(chunk, last, converted_, lossy);
  std::size_t at = 0;
  std::size_t run = AsciiRun(chunk, 0);
  while (at < chunk.size()) {
    if (run >= kLongAsciiRun || at + run == chunk.size()) {
      AppendWidened(converted_, chunk.substr(at, run));
      at += run;
      run = 0;
      continue;
    }
    const std::size_t end = NextLongAsciiRun(chunk, at + 1, run);
    const std::size_t mark = converted_.size();
    const std::size_t taken = codePage_->Decode(chunk.substr(at, end - at), last && end == chunk.size(), converted_, lossy);
    if (at + taken < end && end < chunk.size()) {
      // A character of more than two bytes with an ASCII byte inside it (GB18030) ended
      // unfinished: the system converts the rest of the chunk, as it would the whole file.
      converted_.resize(mark);
      return at + codePage_->Decode(chunk.substr(at), last, converted_, lossy);
    }
    at += taken;
    if (at < end) break;  // the chunk ends inside a character: the rest waits
  }
  return at;
}

DecodedText DecodeMemoBytes(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                            const PathString& fileName) {
  MemoBytesDecoder decoder(encoding, codePage, fileName, bytesAfterMark.size());
  if (!bytesAfterMark.empty()) std::memcpy(decoder.Room().data(), bytesAfterMark.data(), bytesAfterMark.size());
  DecodedText result;
  result.Text = decoder.Decode(bytesAfterMark.size());
  result.Text += decoder.Finish();
  result.Lossy = decoder.Lossy();
  return result;
}

// ---- Encoding ------------------------------------------------------------------------------------

namespace {

// The text is encoded this many code units at a time, and the bytes handed out once this many
// have gathered: a memo that gives its text in one piece is not held twice.
constexpr std::size_t kUnitsPerStep = 256 * 1024;
constexpr std::size_t kHandOutBytes = 1 << 20;


}  // namespace

MemoBytesEncoder::MemoBytesEncoder(TextEncoding encoding, bool writeBom, const AnsiCodePage& codePage, ByteSink sink)
    : encoding_(encoding), codePageIsUtf8_(codePage.IsUtf8()), sink_(std::move(sink)) {
  if (ThroughCodePage(encoding_, codePageIsUtf8_)) {
    codePage_ = std::make_unique<os::CodePageEncoder>(codePage.Name());
    asciiPassesThrough_ = AsciiPassesThrough(codePage.Name());
  }
  bytes_.reserve(kHandOutBytes + 4 * kUnitsPerStep);
  if (writeBom) bytes_ = ByteOrderMark(encoding, codePageIsUtf8_);
}

MemoBytesEncoder::~MemoBytesEncoder() = default;

void MemoBytesEncoder::Encode(std::u16string_view piece) {
  if (highSurrogate_ && !piece.empty()) {
    // The pair split between two pieces is encoded as one character.
    const char16_t pair[2] = {*highSurrogate_, piece.front()};
    const bool paired = IsLowSurrogate(piece.front());
    highSurrogate_.reset();
    EncodeStep(std::u16string_view(pair, paired ? 2 : 1));
    if (paired) piece.remove_prefix(1);
  }
  while (!piece.empty()) {
    std::size_t step = std::min(piece.size(), kUnitsPerStep);
    if (IsHighSurrogate(piece[step - 1])) {
      if (step == piece.size()) {
        // The piece ends with it: it waits for the next piece, which may begin with its low half.
        highSurrogate_ = piece.back();
        if (step > 1) EncodeStep(piece.substr(0, step - 1));
        return;
      }
      --step;  // it goes with the next step, beside its low half
    }
    EncodeStep(piece.substr(0, step));
    piece.remove_prefix(step);
  }
}

void MemoBytesEncoder::Finish() {
  if (highSurrogate_) {
    const char16_t alone = *highSurrogate_;
    highSurrogate_.reset();
    EncodeStep(std::u16string_view(&alone, 1));
  }
  if (codePage_) codePage_->Finish(bytes_);
  if (!bytes_.empty()) sink_(bytes_);
  bytes_.clear();
}

void MemoBytesEncoder::EncodeStep(std::u16string_view units) {
  switch (encoding_) {
    case TextEncoding::Utf8: AppendUtf8(bytes_, units); break;
    case TextEncoding::Utf16LE: AppendUtf16(bytes_, units, false); break;
    case TextEncoding::Utf16BE: AppendUtf16(bytes_, units, true); break;
    case TextEncoding::Ansi:
      if (!codePage_) {
        AppendUtf8(bytes_, units);
      } else {
        EncodeCodePage(units);
      }
      break;
  }
  if (bytes_.size() >= kHandOutBytes) HandOut();
}

// Where ASCII passes through, runs of ASCII units are narrowed here and only what lies between
// goes through the system's conversion.
void MemoBytesEncoder::EncodeCodePage(std::u16string_view units) {
  std::size_t at = 0;
  while (at < units.size()) {
    std::size_t run = 0;
    const std::size_t end = asciiPassesThrough_ ? NextLongAsciiRun(units, at, run) : units.size();
    if (end == at) {
      const std::size_t used = bytes_.size();
      bytes_.resize(used + run);
      char* out = bytes_.data() + used;
      for (std::size_t i = 0; i < run; ++i) out[i] = static_cast<char>(units[at + i]);
      at += run;
      continue;
    }
    const std::u16string_view part = units.substr(at, end - at);
    if (HasUnpairedSurrogate(part)) {
      codePage_->Encode(ReplaceUnpairedSurrogates(part), bytes_);
    } else {
      codePage_->Encode(part, bytes_);
    }
    at = end;
  }
}

void MemoBytesEncoder::HandOut() {
  sink_(bytes_);
  bytes_.clear();
}

std::string EncodeMemoBytes(std::u16string_view text, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage) {
  std::string file;
  MemoBytesEncoder encoder(encoding, writeBom, codePage, [&file](std::string_view bytes) { file += bytes; });
  encoder.Encode(text);
  encoder.Finish();
  return file;
}

}  // namespace noruteka
