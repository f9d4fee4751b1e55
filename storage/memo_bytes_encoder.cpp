// Encoding the memo's text piece by piece into the bytes a save writes.
#include "storage/memo_bytes_encoder.h"

#include <algorithm>
#include <utility>

#include "text/ascii_runs.h"
#include "storage/os_file.h"
#include "text/text_codec.h"

namespace noruteka {
namespace {

// The text is encoded this many code units at a time, and the bytes handed out once this many
// have gathered: a memo that gives its text in one piece is not held twice.
constexpr std::size_t kUnitsPerStep = 256 * 1024;
constexpr std::size_t kHandOutBytes = 1 << 20;

}  // namespace

MemoBytesEncoder::MemoBytesEncoder(TextEncoding encoding, bool writeBom, const AnsiCodePage& codePage, ByteSink sink)
    : encoding_(encoding), sink_(std::move(sink)) {
  if (codePage.ConvertedBySystem(encoding_)) {
    codePage_ = std::make_unique<os::CodePageEncoder>(codePage.Name());
    asciiPassesThrough_ = AsciiPassesThrough(codePage.Name());
  }
  bytes_.reserve(kHandOutBytes + 4 * kUnitsPerStep);
  if (writeBom) bytes_.assign(ByteOrderMark(encoding, codePage.IsUtf8()));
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
      AppendNarrowed(bytes_, units.substr(at, run));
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
