// The memo files the bench opens: about N bytes of 80-character CR LF lines in one of three encodings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace noruteka::bench {

// UTF-8 and UTF-16 LE carry their mark; the code page file is CP932 (Shift_JIS bytes) without one,
// which the program reads only when its locale's character set is Shift_JIS.
enum class SampleEncoding { Utf8, Utf16LE, Cp932 };

std::string EncodingName(SampleEncoding encoding);

// Writes lines until the file (in its own encoding) is about `bytes` long; it ends with a whole line.
// Lines mix ASCII and Japanese and avoid backslash and tilde, the two bytes whose meaning differs
// between the Shift_JIS tables, so that every encoding round-trips exactly.
void WriteMemoSample(const std::filesystem::path& file, std::size_t bytes, SampleEncoding encoding);

// True when both files hold the same bytes.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace noruteka::bench
