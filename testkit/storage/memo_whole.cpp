// The data file's bytes decoded and encoded whole, through the decoder and encoder a load and a save use.
#include "testkit/storage/memo_whole.h"

#include <cstring>
#include <variant>

namespace noruteka::test {
namespace {

// Copies all the bytes into the decoder's room in one piece, then decodes them. The decoder is
// built with a piece size equal to the input, so the room holds everything. The text is what
// Decode gives, followed by what Finish gives for whatever is left after the last piece.
template <class Unit>
Decoded<Unit> DecodeWhole(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                          const PathString& fileName, MemoUnits units) {
  using View = std::basic_string_view<Unit>;
  MemoBytesDecoder decoder(encoding, codePage, fileName, units, bytesAfterMark.size());
  // Skipped on empty input: `memcpy` from a null pointer is undefined even for zero bytes, and an
  // empty view's data may be null.
  if (!bytesAfterMark.empty()) std::memcpy(decoder.Room().data(), bytesAfterMark.data(), bytesAfterMark.size());
  Decoded<Unit> result;
  // The view type must match the units passed in. Callers pair `char16_t` with `Utf16` and `char`
  // with `Utf8`; a mismatch makes `std::get` throw.
  result.Text = std::get<View>(decoder.Decode(bytesAfterMark.size()));
  result.Text += std::get<View>(decoder.Finish());
  result.Lossy = decoder.Lossy();
  return result;
}

// The encoder passes each chunk it produces to the lambda, which appends it to `file` by
// reference. `file` is declared first, so it outlives the encoder. `Finish` must follow `Encode`,
// or bytes the encoder still holds never reach `file`.
std::string EncodeWhole(MemoPiece text, MemoUnits units, TextEncoding encoding, bool writeBom,
                        const AnsiCodePage& codePage) {
  std::string file;
  MemoBytesEncoder encoder(encoding, writeBom, codePage, units, [&file](std::string_view bytes) { file += bytes; });
  encoder.Encode(text);
  encoder.Finish();
  return file;
}

}  // namespace

DecodedText DecodeMemoBytes(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                            const PathString& fileName) {
  // The whole-input decoder, instantiated for UTF-16 output.
  return DecodeWhole<char16_t>(bytesAfterMark, encoding, codePage, fileName, MemoUnits::Utf16);
}

DecodedUtf8 DecodeMemoBytesUtf8(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                                const PathString& fileName) {
  // The same decoder with the memo's UTF-8 units.
  return DecodeWhole<char>(bytesAfterMark, encoding, codePage, fileName, MemoUnits::Utf8);
}

std::string EncodeMemoBytes(std::u16string_view text, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage) {
  // The text is read as UTF-16 units.
  return EncodeWhole(text, MemoUnits::Utf16, encoding, writeBom, codePage);
}

std::string EncodeMemoBytes(std::string_view memoUtf8, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage) {
  // The text is read as the memo's UTF-8 units.
  return EncodeWhole(memoUtf8, MemoUnits::Utf8, encoding, writeBom, codePage);
}

}  // namespace noruteka::test
