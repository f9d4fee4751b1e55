// The memo's text encoded piece by piece (or whole) into the bytes a save writes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/code_page.h"
#include "storage/text_encoding.h"

namespace noruteka {

namespace os {
class CodePageEncoder;
}  // namespace os

// Encodes the memo's text as the file a save writes, piece by piece: the encoding's mark when
// writeBom, then the text. The bytes go to sink in pieces of about 1 MiB through a buffer it
// reuses; where the text's pieces are cut does not change them (a surrogate pair split between two
// pieces is encoded as one character).
class MemoBytesEncoder {
public:
  using ByteSink = std::function<void(std::string_view bytes)>;
  // Throws EEncodingError when the code page is unknown to the system.
  MemoBytesEncoder(TextEncoding encoding, bool writeBom, const AnsiCodePage& codePage, ByteSink sink);
  ~MemoBytesEncoder();
  MemoBytesEncoder(const MemoBytesEncoder&) = delete;
  MemoBytesEncoder& operator=(const MemoBytesEncoder&) = delete;

  void Encode(std::u16string_view piece);
  // The end of the text: encodes what waited for a next piece and hands out the last bytes.
  void Finish();

private:
  void EncodeStep(std::u16string_view units);
  void EncodeCodePage(std::u16string_view units);
  void HandOut();

  TextEncoding encoding_;
  ByteSink sink_;
  std::unique_ptr<os::CodePageEncoder> codePage_;
  bool asciiPassesThrough_ = false;  // the code page maps ASCII to itself, with no shift state
  std::string bytes_;
  std::optional<char16_t> highSurrogate_;  // the last unit of a piece, waiting for its low half
};

// The whole file a save writes, for a text held whole.
std::string EncodeMemoBytes(std::u16string_view text, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage);

}  // namespace noruteka
