// The ANSI code page: UTF-8 is converted here, every other code page by the system.
#include "storage/code_page.h"

#include <algorithm>
#include <cctype>

#include "storage/os_file.h"

namespace noruteka {
namespace {

bool HasUnpairedSurrogate(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

AnsiCodePage AnsiCodePage::System() { return AnsiCodePage(os::SystemCodePageName()); }

AnsiCodePage AnsiCodePage::Named(std::string name) { return AnsiCodePage(std::move(name)); }

bool AnsiCodePage::IsUtf8() const noexcept {
  std::string folded;
  for (const char c : name_) {
    if (c != '-' && c != '_') folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return folded == "UTF8" || folded == "CP65001";
}

DecodedText AnsiCodePage::Decode(std::string_view bytes) const {
  if (IsUtf8()) return DecodeUtf8Lenient(bytes);
  bool lossy = false;
  const std::u16string raw = os::DecodeCodePage(name_, bytes, lossy);
  DecodedText decoded = NormaliseDecodedText(raw);
  decoded.Lossy = decoded.Lossy || lossy;
  return decoded;
}

std::string AnsiCodePage::Encode(std::u16string_view text) const {
  if (IsUtf8()) {
    std::string out;
    AppendUtf8(out, text);
    return out;
  }
  if (HasUnpairedSurrogate(text)) return os::EncodeCodePage(name_, ReplaceUnpairedSurrogates(text));
  return os::EncodeCodePage(name_, text);
}

}  // namespace noruteka
