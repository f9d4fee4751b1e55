// The data file's bytes after the mark decoded piece by piece (or whole) into the memo's text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/path_string.h"
#include "storage/code_page.h"
#include "text/text_codec.h"
#include "storage/text_encoding.h"

namespace noruteka {

namespace os {
class CodePageDecoder;
}  // namespace os

// Decodes the bytes after the mark, in the detected encoding and with the line-break rule, as they
// come from the file: piece by piece into a buffer it owns and reuses. Where the pieces are cut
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
  MemoBytesDecoder(TextEncoding encoding, const AnsiCodePage& codePage, const PathString& fileName,
                   std::size_t pieceBytes = kDefaultPieceBytes);
  ~MemoBytesDecoder();
  MemoBytesDecoder(const MemoBytesDecoder&) = delete;
  MemoBytesDecoder& operator=(const MemoBytesDecoder&) = delete;

  // Where the next bytes go.
  std::span<char> Room() noexcept;
  // Decodes the first `size` bytes written to Room(). Returns the text they finish: UTF-16 with
  // CR LF breaks, valid until the next call.
  std::u16string_view Decode(std::size_t size);
  // The end of the bytes: decodes what waited for a next piece and returns its text.
  std::u16string_view Finish();
  // True when the text so far does not stand for every byte (see DecodedText::Lossy).
  bool Lossy() const noexcept { return lossy_; }

private:
  std::u16string_view DecodeChunk(std::string_view chunk, bool last, std::size_t& taken);
  std::size_t ReadyEnd(std::string_view chunk) const noexcept;
  std::size_t ConvertCodePage(std::string_view chunk, bool last, bool& lossy);

  TextEncoding encoding_;
  PathString fileName_;
  std::size_t pieceBytes_;
  std::unique_ptr<char[]> buffer_;  // room for what waits, then Room()
  std::size_t waiting_ = 0;         // bytes kept from the previous piece, just before Room()
  std::unique_ptr<os::CodePageDecoder> codePage_;
  bool asciiPassesThrough_ = false;  // the code page maps ASCII to itself, with no shift state
  std::u16string converted_;  // the code page's text before the line-break rule
  bool crWaits_ = false;      // the code page's text ended with a CR that the next piece may follow with LF
  DecodedText decoded_;
  bool lossy_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t units_ = 0;
};

// The same for bytes held whole.
DecodedText DecodeMemoBytes(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                            const PathString& fileName);

}  // namespace noruteka
