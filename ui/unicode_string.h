// The text type of the widget layer (UTF-16, as its calls take and give text) and its UTF-8 helpers.
#pragma once

#include <string>
#include <string_view>

namespace noruteka {

using UnicodeString = std::u16string;

// UTF-8 to UTF-16. Bytes that are not well-formed UTF-8 become U+FFFD; never throws on bad input.
UnicodeString Utf8ToUnicode(std::string_view utf8);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string UnicodeToUtf8(std::u16string_view text);

}  // namespace noruteka
