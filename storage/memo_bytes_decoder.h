// The data file's bytes after the mark decoded piece by piece into the memo's text, in the memo's units.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/path_string.h"
#include "storage/code_page.h"
#include "text/memo_units.h"
#include "text/text_codec.h"
#include "text/text_encoding.h"

namespace noruteka {

namespace os {
class CodePageDecoder;
}  // namespace os

// Decodes the bytes after the mark, in the detected encoding and with the line-break rule, as they
// come from the file: piece by piece into a buffer it owns and reuses, straight into the memo's
// units (UTF-8 into a memo of UTF-8 is checked and copied). Where the pieces are cut
// does not change the text: a character, a UTF-16 code unit or a CR that the next piece may
// finish waits for it. Throws EEncodingError (naming fileName) as soon as UTF-8 after its mark is
// not well-formed, and at Finish when bytes after the mark yielded no character at all. A code
// page is converted by the system, except long runs of ASCII where it maps ASCII to itself.
//   MemoBytesDecoder decoder(encoding, codePage, fileName);
//   while ((size = Read(decoder.Room())) > 0) Take(decoder.Decode(size));
//   Take(decoder.Finish());
class MemoBytesDecoder {
public:
  // A quarter of a MiB: the piece and its text stay in the processor's second-level cache while
  // the memo copies the text.
  static constexpr std::size_t kDefaultPieceBytes = 256 * 1024;
  // pieceBytes: the size of Room(), at least 1. Throws EEncodingError when the code page is
  // unknown to the system.
  MemoBytesDecoder(TextEncoding encoding, const AnsiCodePage& codePage, const PathString& fileName, MemoUnits units,
                   std::size_t pieceBytes = kDefaultPieceBytes);
  ~MemoBytesDecoder();
  MemoBytesDecoder(const MemoBytesDecoder&) = delete;
  MemoBytesDecoder& operator=(const MemoBytesDecoder&) = delete;

  // Where the next bytes go.
  std::span<char> Room() noexcept;
  // Decodes the first `size` bytes written to Room(). Returns the text they finish, in the memo's
  // units with CR LF breaks, ending at a character's end; valid until the next call.
  MemoPiece Decode(std::size_t size);
  // The end of the bytes: decodes what waited for a next piece and returns its text.
  MemoPiece Finish();
  // True when the text so far does not stand for every byte (see DecodedText::Lossy).
  bool Lossy() const noexcept { return lossy_; }

private:
  MemoPiece DecodeChunk(std::string_view chunk, bool last, std::size_t& taken);
  template <class Unit>
  void DecodeChunkAs(std::string_view chunk, bool last, std::size_t& taken, Decoded<Unit>& decoded,
                     std::basic_string<Unit>& converted);
  std::size_t ReadyEnd(std::string_view chunk) const noexcept;
  template <class Unit>
  std::size_t ConvertCodePage(std::string_view chunk, bool last, std::basic_string<Unit>& converted, bool& lossy);

  TextEncoding encoding_;
  PathString fileName_;
  MemoUnits units_;
  std::size_t pieceBytes_;
  std::unique_ptr<char[]> buffer_;  // room for what waits, then Room()
  std::size_t waiting_ = 0;         // bytes kept from the previous piece, just before Room()
  std::unique_ptr<os::CodePageDecoder> codePage_;
  bool asciiPassesThrough_ = false;  // the code page maps ASCII to itself, with no shift state
  // The code page's text before the line-break rule, and the decoded text, in the memo's units.
  std::u16string converted16_;
  std::string converted8_;
  bool crWaits_ = false;  // the code page's text ended with a CR that the next piece may follow with LF
  DecodedText decoded16_;
  DecodedUtf8 decoded8_;
  bool lossy_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t decodedUnits_ = 0;
};

}  // namespace noruteka
