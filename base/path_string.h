// The native path string every layer passes around, and ASCII pieces of it.
#pragma once

#include <filesystem>
#include <string_view>

namespace noruteka {

// std::string (bytes, usually UTF-8) on Linux, std::wstring (UTF-16) on Windows.
using PathString = std::filesystem::path::string_type;

// An ASCII text as a native path or path piece (".bak", "test.txt", ...).
inline PathString PathFromAscii(std::string_view ascii) { return PathString(ascii.begin(), ascii.end()); }

}  // namespace noruteka
