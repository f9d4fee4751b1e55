// Encoding the memo's text piece by piece into the bytes a save writes.
#include "storage/memo_bytes_encoder.h"

#include <algorithm>
#include <utility>

#include "storage/code_page_conversion.h"
#include "text/ascii_runs.h"
#include "text/encoding_table.h"
#include "text/piece_ends.h"
#include "text/text_codec.h"

namespace noruteka {
namespace {

// The text is encoded this many code units at a time, and the bytes handed out once this many
// have gathered: a memo that gives its text in one piece is not held twice.
constexpr std::size_t kUnitsPerStep = 256 * 1024;
constexpr std::size_t kHandOutBytes = 1 << 20;

// The start of the character at limit in well-formed UTF-8 (the size when limit is past it): where
// a piece of it cut at limit may end.
std::size_t CharacterStartBefore(std::string_view utf8, std::size_t limit) noexcept {
  return Utf8PieceEnd(utf8.substr(0, std::min(limit, utf8.size())));
}

}  // namespace

MemoBytesEncoder::MemoBytesEncoder(TextEncoding encoding, bool writeBom, const AnsiCodePage& codePage, MemoUnits units,
                                   ByteSink sink)
    : encoding_(encoding), units_(units), sink_(std::move(sink)) {
  if (codePage.ConvertedBySystem(encoding_)) {
    codePage_ = std::make_unique<os::CodePageEncoder>(codePage.Name(), units_);
    asciiPassesThrough_ = AsciiPassesThrough(codePage.Name());
  }
  // bytes_ grows with the text, up to a little more than kHandOutBytes: a short memo's save
  // allocates no MiB.
  if (writeBom) bytes_.assign(MarkWritten(encoding, codePage.IsUtf8()));
}

MemoBytesEncoder::~MemoBytesEncoder() = default;

void MemoBytesEncoder::Encode(MemoPiece piece) {
  if (units_ == MemoUnits::Utf8) {
    EncodeMemoUtf8(std::get<std::string_view>(piece));
  } else {
    EncodeUnits(std::get<std::u16string_view>(piece));
  }
}

void MemoBytesEncoder::EncodeUnits(std::u16string_view piece) {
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

// A memo's UTF-8: what the end of a piece leaves unfinished (a sequence, a CR) waits, and is read
// with the start of the next piece.
void MemoBytesEncoder::EncodeMemoUtf8(std::string_view piece) {
  if (!waiting_.empty()) {
    const std::size_t old = waiting_.size();
    // Eight bytes finish any sequence or CR that waits.
    waiting_.append(piece.substr(0, std::min<std::size_t>(piece.size(), 8)));
    const std::size_t ready = Utf8PieceEnd(waiting_);
    if (ready < old) return;  // the whole piece went to waiting_, and still not enough
    EncodeReadyUtf8(std::string_view(waiting_).substr(0, ready));
    piece.remove_prefix(ready - old);
    waiting_.clear();
  }
  const std::size_t ready = Utf8PieceEnd(piece);
  EncodeReadyUtf8(piece.substr(0, ready));
  waiting_.assign(piece.substr(ready));
}

// Bytes of a memo's UTF-8 that end where a character ends: clean runs go over as UTF-8, and each
// character the memo reads otherwise than it lies (a lone CR or LF, a surrogate, a byte that
// starts no character) goes over as the units the memo reads.
void MemoBytesEncoder::EncodeReadyUtf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t clean = CleanMemoUtf8Run(bytes.substr(at));
    if (clean > 0) {
      FlushHighSurrogate();
      EncodeCleanUtf8(bytes.substr(at, clean));
      at += clean;
      continue;
    }
    char16_t units[2];
    std::size_t count = 0;
    at += ReadMemoUtf8Character(bytes, at, units, count);
    EncodeUnits(std::u16string_view(units, count));
  }
}

// Well-formed UTF-8 with CR LF breaks, a step at a time, each step ending where a character ends.
void MemoBytesEncoder::EncodeCleanUtf8(std::string_view utf8) {
  const EncodingRules& rules = RulesOf(encoding_);
  if (!codePage_ && rules.Utf8AsItIs && utf8.size() >= kHandOutBytes / 16) {
    // A long run goes to the file straight from the memo's own buffer.
    HandOut();
    sink_(utf8);
    return;
  }
  while (!utf8.empty()) {
    const std::size_t step = CharacterStartBefore(utf8, kUnitsPerStep);
    const std::string_view part = utf8.substr(0, step);
    if (codePage_) {
      EncodeCodePageUtf8(part);
    } else {
      rules.AppendWellFormedUtf8(bytes_, part);
    }
    if (bytes_.size() >= kHandOutBytes) HandOut();
    utf8.remove_prefix(step);
  }
}

void MemoBytesEncoder::FlushHighSurrogate() {
  if (highSurrogate_) {
    const char16_t alone = *highSurrogate_;
    highSurrogate_.reset();
    EncodeStep(std::u16string_view(&alone, 1));
  }
}

void MemoBytesEncoder::Finish() {
  if (!waiting_.empty()) {
    EncodeReadyUtf8(waiting_);
    waiting_.clear();
  }
  FlushHighSurrogate();
  if (codePage_) codePage_->Finish(bytes_);
  if (!bytes_.empty()) sink_(bytes_);
  bytes_.clear();
}

void MemoBytesEncoder::EncodeStep(std::u16string_view units) {
  if (codePage_) {
    EncodeCodePage(units);
  } else {
    RulesOf(encoding_).AppendUnits(bytes_, units);
  }
  if (bytes_.size() >= kHandOutBytes) HandOut();
}

// Where ASCII passes through, runs of ASCII units are narrowed here and only what lies between
// goes through the system's conversion.
void MemoBytesEncoder::EncodeCodePage(std::u16string_view units) {
  if (units_ == MemoUnits::Utf8) {
    // Characters a memo of UTF-8 reads otherwise than it lies: the encoder takes UTF-8, so they
    // go as UTF-8, an unpaired surrogate as U+FFFD.
    scratch_.clear();
    AppendUtf8(scratch_, units);
    codePage_->Encode(std::string_view(scratch_), bytes_);
    return;
  }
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

// The same for well-formed UTF-8: runs of ASCII are copied, and only what lies between goes
// through the system's conversion.
void MemoBytesEncoder::EncodeCodePageUtf8(std::string_view utf8) {
  // Every byte below 0x80 starts a character of UTF-8, so a run may be cut off anywhere.
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t run = AsciiRun(utf8, at);
    if (asciiPassesThrough_ && (run >= kLongAsciiRun || at + run == utf8.size())) {
      bytes_.append(utf8.substr(at, run));
      at += run;
      continue;
    }
    const std::size_t end = asciiPassesThrough_ ? NextLongAsciiRun(utf8, at + 1, run) : utf8.size();
    codePage_->Encode(utf8.substr(at, end - at), bytes_);
    at = end;
  }
}

void MemoBytesEncoder::HandOut() {
  if (!bytes_.empty()) sink_(bytes_);
  bytes_.clear();
}

}  // namespace noruteka
