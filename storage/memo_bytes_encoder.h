// The memo's text, in the memo's units, encoded piece by piece into the bytes a save writes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/code_page.h"
#include "text/memo_units.h"
#include "text/text_encoding.h"

namespace noruteka {

namespace os {
class CodePageEncoder;
}  // namespace os

// Encodes the memo's text as the file a save writes, piece by piece: the encoding's mark when
// writeBom, then the text. The bytes go to sink in pieces of about 1 MiB through a buffer it
// reuses; where the text's pieces are cut does not change them (a surrogate pair, a sequence of
// UTF-8 or a CR LF split between two pieces is encoded as if whole).
// A memo of UTF-8 is read as it reads itself (text_codec.h, ReadMemoUtf8Character): a lone CR or
// LF is a line break CR LF, a byte that starts no character U+FFFD. Text that is already
// well-formed UTF-8 with CR LF breaks goes into a UTF-8 file as it is.
class MemoBytesEncoder {
public:
  using ByteSink = std::function<void(std::string_view bytes)>;
  // Throws EEncodingError when the code page is unknown to the system.
  MemoBytesEncoder(TextEncoding encoding, bool writeBom, const AnsiCodePage& codePage, MemoUnits units, ByteSink sink);
  ~MemoBytesEncoder();
  MemoBytesEncoder(const MemoBytesEncoder&) = delete;
  MemoBytesEncoder& operator=(const MemoBytesEncoder&) = delete;

  // A piece in the memo's units (those given to the constructor).
  void Encode(MemoPiece piece);
  // The end of the text: encodes what waited for a next piece and hands out the last bytes.
  void Finish();

private:
  void EncodeUnits(std::u16string_view piece);
  void EncodeMemoUtf8(std::string_view piece);
  void EncodeReadyUtf8(std::string_view bytes);
  void EncodeCleanUtf8(std::string_view utf8);
  void FlushHighSurrogate();
  void EncodeStep(std::u16string_view units);
  void EncodeCodePage(std::u16string_view units);
  void EncodeCodePageUtf8(std::string_view utf8);
  void HandOut();

  TextEncoding encoding_;
  MemoUnits units_;
  ByteSink sink_;
  std::unique_ptr<os::CodePageEncoder> codePage_;
  bool asciiPassesThrough_ = false;  // the code page maps ASCII to itself, with no shift state
  std::string bytes_;
  std::optional<char16_t> highSurrogate_;  // the last unit of a piece, waiting for its low half
  std::string waiting_;                    // a memo's UTF-8 that waits for the next piece
  std::string scratch_;                    // UTF-8 on its way to a code page
};

}  // namespace noruteka
