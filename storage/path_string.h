// The native path type of storage, and the small conversions its messages and names need.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace noruteka {

// std::string (bytes, usually UTF-8) on Linux, std::wstring (UTF-16) on Windows.
using PathString = std::filesystem::path::string_type;

// A path written for an error message (UTF-16; bytes that are not UTF-8 show as U+FFFD).
std::u16string PathForMessage(const PathString& path);

// An ASCII text as a native path or path piece (".bak", "test.txt", ...).
inline PathString PathFromAscii(std::string_view ascii) {
  return PathString(ascii.begin(), ascii.end());
}

}  // namespace noruteka
