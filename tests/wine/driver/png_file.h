// Writes a 24-bit RGB picture as a PNG file (stored, uncompressed deflate: no library needed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace noruteka::wine_test {

// rgb holds width * height pixels, 3 bytes each, row by row from the top. False when the file
// cannot be written.
bool WritePng(const std::wstring& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace noruteka::wine_test
