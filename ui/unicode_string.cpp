// UTF-8 and UTF-16 conversions of the widget layer: storage's codec, lenient in both directions.
#include "ui/unicode_string.h"

#include "text/text_codec.h"

namespace noruteka {

UnicodeString Utf8ToUnicode(std::string_view utf8) { return DecodeUtf8Text(utf8); }

std::string UnicodeToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

}  // namespace noruteka
