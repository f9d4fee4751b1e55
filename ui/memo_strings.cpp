// TStrings: the memo's whole text as UTF-16, converted here from and to the memo's own units.
#include "ui/memo_strings.h"

#include <string>
#include <variant>

#include "text/text_codec.h"

namespace noruteka {

UnicodeString TStrings::Text() const {
  std::string utf8;
  UnicodeString utf16;
  memo_.ReadText([&](MemoPiece piece) {
    if (const auto* bytes = std::get_if<std::string_view>(&piece)) {
      utf8 += *bytes;
    } else {
      utf16 += std::get<std::u16string_view>(piece);
    }
  });
  return memo_.Units() == MemoUnits::Utf8 ? MemoUtf8ToUtf16(utf8) : utf16;
}

void TStrings::SetText(const UnicodeString& text) {
  const auto replacement = memo_.BeginReplace(text.size());
  if (memo_.Units() == MemoUnits::Utf8) {
    std::string bytes;
    AppendMemoUtf8(bytes, text);
    replacement->Append(std::string_view(bytes));
  } else {
    replacement->Append(std::u16string_view(text));
  }
  replacement->Commit();
}

}  // namespace noruteka
