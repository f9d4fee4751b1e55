// Decoding the data file's bytes after the mark piece by piece, as they come from the file.
#include "storage/memo_bytes_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/errors.h"
#include "storage/code_page_conversion.h"
#include "text/ascii_runs.h"
#include "text/encoding_table.h"
#include "text/path_message.h"

namespace noruteka {
namespace {

// Room before Room() for the bytes a piece leaves to the next one: an unfinished UTF-8 sequence
// and a CR (4 bytes), a CR code unit and an odd byte (3), or a code page's unfinished character.
constexpr std::size_t kWaitingRoom = 64;

// "Bytes after the mark hold no character": the rule for a file whose text came out empty.
void RequireSomeCharacter(std::uint64_t bytesAfterMark, std::uint64_t units, const PathString& fileName) {
  if (bytesAfterMark > 0 && units == 0) {
    throw EEncodingError(u"The bytes of \"" + PathForMessage(fileName) + u"\" after its mark hold no character");
  }
}

}  // namespace

MemoBytesDecoder::MemoBytesDecoder(TextEncoding encoding, const AnsiCodePage& codePage, const PathString& fileName,
                                   MemoUnits units, std::size_t pieceBytes)
    : encoding_(encoding),
      fileName_(fileName),
      units_(units),
      pieceBytes_(std::max<std::size_t>(pieceBytes, 1)),
      buffer_(new char[kWaitingRoom + pieceBytes_]) {
  if (codePage.ConvertedBySystem(encoding_)) {
    codePage_ = std::make_unique<os::CodePageDecoder>(codePage.Name(), units_);
    asciiPassesThrough_ = AsciiPassesThrough(codePage.Name());
  }
}

MemoBytesDecoder::~MemoBytesDecoder() = default;

std::span<char> MemoBytesDecoder::Room() noexcept { return std::span<char>(buffer_.get() + kWaitingRoom, pieceBytes_); }

// The end of the bytes of a piece that can be decoded now; the rest waits for the next piece.
// A CR waits too: whether an LF follows decides the line break.
std::size_t MemoBytesDecoder::ReadyEnd(std::string_view chunk) const noexcept {
  if (codePage_) return chunk.size();  // the code page's decoder says itself what it took
  return RulesOf(encoding_).PieceEnd(chunk, units_);
}

MemoPiece MemoBytesDecoder::Decode(std::size_t size) {
  bytes_ += size;
  const std::string_view chunk(buffer_.get() + kWaitingRoom - waiting_, waiting_ + size);
  std::size_t ready = ReadyEnd(chunk);
  MemoPiece text = units_ == MemoUnits::Utf8 ? MemoPiece(std::string_view()) : MemoPiece(std::u16string_view());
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

MemoPiece MemoBytesDecoder::Finish() {
  const std::string_view chunk(buffer_.get() + kWaitingRoom - waiting_, waiting_);
  waiting_ = 0;
  std::size_t taken = 0;
  const MemoPiece text = DecodeChunk(chunk, true, taken);
  RequireSomeCharacter(bytes_, decodedUnits_, fileName_);
  return text;
}

// Decodes a chunk that ends where ReadyEnd said (or is the last one) with the decoders of
// text_codec.h; taken says how many of its bytes were used (a code page may leave some).
MemoPiece MemoBytesDecoder::DecodeChunk(std::string_view chunk, bool last, std::size_t& taken) {
  if (units_ == MemoUnits::Utf8) {
    DecodeChunkAs(chunk, last, taken, decoded8_, converted8_);
    return std::string_view(decoded8_.Text);
  }
  DecodeChunkAs(chunk, last, taken, decoded16_, converted16_);
  return std::u16string_view(decoded16_.Text);
}

template <class Unit>
void MemoBytesDecoder::DecodeChunkAs(std::string_view chunk, bool last, std::size_t& taken, Decoded<Unit>& decoded,
                                     std::basic_string<Unit>& converted) {
  taken = chunk.size();
  if (!codePage_) {
    const EncodingRules& rules = RulesOf(encoding_);
    if (!rules.DecodeInto(chunk, decoded)) {
      const std::u16string name(rules.Name);
      throw EEncodingError(u"The file \"" + PathForMessage(fileName_) + u"\" carries the " + name +
                           u" mark but its bytes are not well-formed " + name);
    }
  } else {
    // The code page's text, already in the memo's units, gets the line-break rule; a CR at its
    // end waits for the next piece's text.
    converted.clear();
    if (crWaits_) converted += static_cast<Unit>('\r');
    crWaits_ = false;
    bool lossy = false;
    taken = ConvertCodePage(chunk, last, converted, lossy);
    lossy_ = lossy_ || lossy;
    if (!last && !converted.empty() && converted.back() == static_cast<Unit>('\r')) {
      converted.pop_back();
      crWaits_ = true;
    }
    if constexpr (sizeof(Unit) == 1) {
      // The system's UTF-8 is well-formed: the lenient decoder only applies the rule.
      DecodeUtf8LenientInto(converted, decoded);
    } else {
      ApplyLineRuleInto(converted, decoded);
    }
  }
  lossy_ = lossy_ || decoded.Lossy;
  decodedUnits_ += decoded.Text.size();
}

// The code page's conversion of chunk, appended to converted; returns the bytes it took. Where
// ASCII passes through, each run of ASCII bytes that starts a character is copied here: a chunk
// starts a character, and so does any byte after a byte below 0x80 (which always ends one), so
// the system converts only what lies between, each part ending where a character ends.
template <class Unit>
std::size_t MemoBytesDecoder::ConvertCodePage(std::string_view chunk, bool last, std::basic_string<Unit>& converted,
                                              bool& lossy) {
  if (!asciiPassesThrough_) return codePage_->Decode(chunk, last, converted, lossy);
  std::size_t at = 0;
  std::size_t run = AsciiRun(chunk, 0);
  while (at < chunk.size()) {
    if (run >= kLongAsciiRun || at + run == chunk.size()) {
      if constexpr (sizeof(Unit) == 1) {
        converted.append(chunk.substr(at, run));
      } else {
        AppendWidened(converted, chunk.substr(at, run));
      }
      at += run;
      run = 0;
      continue;
    }
    const std::size_t end = NextLongAsciiRun(chunk, at + 1, run);
    const std::size_t mark = converted.size();
    const std::size_t taken =
        codePage_->Decode(chunk.substr(at, end - at), last && end == chunk.size(), converted, lossy);
    if (at + taken < end && end < chunk.size()) {
      // A character of more than two bytes with an ASCII byte inside it (GB18030) ended
      // unfinished: the system converts the rest of the chunk, as it would the whole file.
      converted.resize(mark);
      return at + codePage_->Decode(chunk.substr(at), last, converted, lossy);
    }
    at += taken;
    if (at < end) break;  // the chunk ends inside a character: the rest waits
  }
  return at;
}

}  // namespace noruteka
