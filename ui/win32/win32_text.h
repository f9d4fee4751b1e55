// Conversions between the layer's UnicodeString and the wide strings of the Win32 API (both UTF-16).
#pragma once

#include <string>
#include <string_view>

#include "ui/unicode_string.h"

namespace noruteka::win32 {

inline std::wstring WideFromUnicode(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

inline UnicodeString UnicodeFromWide(std::wstring_view text) { return UnicodeString(text.begin(), text.end()); }

}  // namespace noruteka::win32
