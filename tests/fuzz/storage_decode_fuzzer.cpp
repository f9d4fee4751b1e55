// Fuzzes decoding a data file in memory, whole and in pieces, and load -> save -> load: the second load gives the first one's text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "fuzz_invariants.h"
#include "storage/memo_bytes.h"

using namespace noruteka;

namespace {

// The bytes decoded in pieces of pieceBytes; empty when the decoding failed.
std::optional<DecodedText> DecodeInPieces(std::string_view bytes, TextEncoding encoding, const AnsiCodePage& codePage,
                                          std::size_t pieceBytes) {
  try {
    MemoBytesDecoder decoder(encoding, codePage, PathFromAscii("fuzz"), pieceBytes);
    DecodedText decoded;
    while (!bytes.empty()) {
      const std::size_t size = std::min(bytes.size(), pieceBytes);
      std::memcpy(decoder.Room().data(), bytes.data(), size);
      decoded.Text += decoder.Decode(size);
      bytes.remove_prefix(size);
    }
    decoded.Text += decoder.Finish();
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
  const std::optional<DecodedText> inPieces =
      DecodeInPieces(file.substr(mark.Length), mark.Encoding, codePage, pieceBytes);
  DecodedText first;
  try {
    first = DecodeMemoBytes(file.substr(mark.Length), mark.Encoding, codePage, name);
  } catch (const EEncodingError&) {
    fuzz::Require(mark.Encoding != TextEncoding::Ansi, "ANSI decoding failed");
    fuzz::Require(!inPieces, "the pieces decoded where the whole bytes did not");
    return 0;
  }
  fuzz::Require(inPieces && inPieces->Text == first.Text && inPieces->Lossy == first.Lossy,
                "the pieces decoded otherwise than the whole bytes");
  fuzz::RequireMemoText(first.Text);

  const std::string saved = EncodeMemoBytes(first.Text, mark.Encoding, true, codePage);
  const DetectedMark again = DetectMark(saved, TextEncoding::Ansi);
  if (mark.Encoding == TextEncoding::Ansi && !codePage.IsUtf8()) {
    // A legacy code page writes U+FFFD as "?", and its bytes may happen to begin like a mark.
    if (first.Lossy || again.Encoding != TextEncoding::Ansi) return 0;
  }
  const DecodedText second = DecodeMemoBytes(std::string_view(saved).substr(again.Length), again.Encoding, codePage, name);
  fuzz::Require(second.Text == first.Text, "the second load differs from the first");
  fuzz::Require(!second.Lossy || first.Text.find(u'\xFFFD') != std::u16string::npos,
                "a saved text did not load faithfully");
  return 0;
}
