// Detecting the mark, decoding the text after it, and encoding the text a save writes.
#include "storage/memo_bytes.h"

#include <utility>

#include "storage/errors.h"

namespace noruteka {
namespace {

DecodedText DecodeAfterMark(std::string_view bytes, TextEncoding encoding, const AnsiCodePage& codePage,
                            const PathString& fileName) {
  switch (encoding) {
    case TextEncoding::Utf8:
      if (std::optional<DecodedText> decoded = DecodeUtf8Strict(bytes)) return std::move(*decoded);
      throw EEncodingError(u"The file \"" + PathForMessage(fileName) +
                           u"\" carries the UTF-8 mark but its bytes are not well-formed UTF-8");
    case TextEncoding::Utf16LE: return DecodeUtf16(bytes, false);
    case TextEncoding::Utf16BE: return DecodeUtf16(bytes, true);
    case TextEncoding::Ansi: break;
  }
  return codePage.Decode(bytes);
}

}  // namespace

DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept {
  if (bytes.starts_with("\xEF\xBB\xBF")) return {TextEncoding::Utf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return {TextEncoding::Utf16LE, 2};
  if (bytes.starts_with("\xFE\xFF")) return {TextEncoding::Utf16BE, 2};
  return {defaultEncoding, 0};
}

DecodedText DecodeMemoBytes(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                            const PathString& fileName) {
  DecodedText decoded = DecodeAfterMark(bytesAfterMark, encoding, codePage, fileName);
  if (!bytesAfterMark.empty() && decoded.Text.empty()) {
    throw EEncodingError(u"The bytes of \"" + PathForMessage(fileName) + u"\" after its mark hold no character");
  }
  return decoded;
}

std::string EncodeMemoBytes(std::u16string_view text, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage) {
  std::string bytes;
  if (writeBom) bytes = ByteOrderMark(encoding, codePage.IsUtf8());
  switch (encoding) {
    case TextEncoding::Utf8: AppendUtf8(bytes, text); break;
    case TextEncoding::Utf16LE: AppendUtf16(bytes, text, false); break;
    case TextEncoding::Utf16BE: AppendUtf16(bytes, text, true); break;
    case TextEncoding::Ansi:
      if (codePage.IsUtf8()) {
        AppendUtf8(bytes, text);
      } else {
        bytes += codePage.Encode(text);
      }
      break;
  }
  return bytes;
}

}  // namespace noruteka
