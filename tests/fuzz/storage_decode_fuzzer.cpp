// Fuzzes decoding a data file in memory, whole and in pieces, and load -> save -> load: the second load gives the first
// one's text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/errors.h"
#include "fuzz_invariants.h"
#include "storage/memo_bytes_decoder.h"
#include "storage/memo_bytes_encoder.h"
#include "testkit/storage/memo_whole.h"
#include "text/byte_order_mark.h"
#include "text/text_codec.h"

using namespace noruteka;

namespace {

// The bytes decoded in pieces of pieceBytes into a memo of UTF-16 or of UTF-8; empty when the
// decoding failed.
template <class Unit>
std::optional<Decoded<Unit>> DecodeInPieces(std::string_view bytes, TextEncoding encoding, const AnsiCodePage& codePage,
                                            std::size_t pieceBytes) {
  using View = std::basic_string_view<Unit>;
  try {
    MemoBytesDecoder decoder(encoding, codePage, PathFromAscii("fuzz"),
                             sizeof(Unit) == 1 ? MemoUnits::Utf8 : MemoUnits::Utf16, pieceBytes);
    Decoded<Unit> decoded;
    while (!bytes.empty()) {
      const std::size_t size = std::min(bytes.size(), pieceBytes);
      std::memcpy(decoder.Room().data(), bytes.data(), size);
      decoded.Text += std::get<View>(decoder.Decode(size));
      bytes.remove_prefix(size);
    }
    decoded.Text += std::get<View>(decoder.Finish());
    decoded.Lossy = decoder.Lossy();
    return decoded;
  } catch (const EEncodingError&) {
    return std::nullopt;
  }
}

}  // namespace

// The first input byte picks the ANSI code page and the size of the pieces; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const AnsiCodePage codePages[] = {AnsiCodePage::Named("UTF-8"), AnsiCodePage::Named("CP932"),
                                           AnsiCodePage::Named("CP1252")};
  const AnsiCodePage& codePage = codePages[data[0] % 3];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  const PathString name = PathFromAscii("fuzz");

  const std::size_t pieceBytes = 1 + data[0] / 3 % 16;
  const DetectedMark mark = DetectMark(file, TextEncoding::Ansi);
  // The file's bytes taken as what a memo of UTF-8 might hold: written as that memo reads them.
  fuzz::Require(test::EncodeMemoBytes(file, mark.Encoding, true, codePage) ==
                    test::EncodeMemoBytes(MemoUtf8ToUtf16(file), mark.Encoding, true, codePage),
                "a memo of UTF-8 was written otherwise than it reads");

  const std::optional<DecodedText> inPieces =
      DecodeInPieces<char16_t>(file.substr(mark.Length), mark.Encoding, codePage, pieceBytes);
  const std::optional<DecodedUtf8> utf8InPieces =
      DecodeInPieces<char>(file.substr(mark.Length), mark.Encoding, codePage, pieceBytes);
  DecodedText first;
  try {
    first = test::DecodeMemoBytes(file.substr(mark.Length), mark.Encoding, codePage, name);
  } catch (const EEncodingError&) {
    fuzz::Require(mark.Encoding != TextEncoding::Ansi, "ANSI decoding failed");
    fuzz::Require(!inPieces && !utf8InPieces, "the pieces decoded where the whole bytes did not");
    return 0;
  }
  fuzz::Require(inPieces && inPieces->Text == first.Text && inPieces->Lossy == first.Lossy,
                "the pieces decoded otherwise than the whole bytes");
  fuzz::RequireMemoText(first.Text);
  std::string memoUtf8;
  AppendMemoUtf8(memoUtf8, first.Text);
  fuzz::Require(utf8InPieces && utf8InPieces->Text == memoUtf8 && utf8InPieces->Lossy == first.Lossy,
                "a memo of UTF-8 got other units than a memo of UTF-16");

  const std::string saved = test::EncodeMemoBytes(first.Text, mark.Encoding, true, codePage);
  fuzz::Require(test::EncodeMemoBytes(std::string_view(memoUtf8), mark.Encoding, true, codePage) == saved,
                "a memo of UTF-8 was saved otherwise than a memo of UTF-16");
  const DetectedMark again = DetectMark(saved, TextEncoding::Ansi);
  if (mark.Encoding == TextEncoding::Ansi && !codePage.IsUtf8()) {
    // A legacy code page writes U+FFFD as "?", and its bytes may happen to begin like a mark.
    if (first.Lossy || again.Encoding != TextEncoding::Ansi) return 0;
  }
  const DecodedText second =
      test::DecodeMemoBytes(std::string_view(saved).substr(again.Length), again.Encoding, codePage, name);
  fuzz::Require(second.Text == first.Text, "the second load differs from the first");
  fuzz::Require(!second.Lossy || first.Text.find(u'\xFFFD') != std::u16string::npos,
                "a saved text did not load faithfully");
  return 0;
}
