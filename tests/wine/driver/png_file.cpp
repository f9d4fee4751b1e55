// PNG writing: signature, IHDR, one IDAT of stored deflate blocks, IEND.
#include "png_file.h"

#include "testkit/win32_file_bytes.h"

#include <array>
#include <cstdio>

#include <windows.h>

namespace noruteka::wine_test {
namespace {

// Reflected CRC-32 with the polynomial 0xEDB88320, the one PNG chunks use. The 256-entry table is
// built once, on the first call. Because crc is inverted on entry and on exit, passing an earlier
// result as crc continues the same checksum over more bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// PNG stores its integers most significant byte first, so 13 goes out as 00 00 00 0D.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length field counts only the data, while the CRC covers the type and the data but not the
// length. That is why the type and data are gathered in body first. IEND, with no data, comes to
// 12 bytes: length 0, "IEND", CRC.
void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBig32(out, Crc32(body.data(), body.size()));
}

}  // namespace

// rgb must hold at least width * height * 3 bytes; the rows are copied without a check. Each row
// gets a leading filter byte, so a 2×1 picture gives 7 raw bytes.
bool WritePng(const std::wstring& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3;
    raw.insert(raw.end(), row, row + width * 3);
  }
  // zlib stream: header, stored blocks of at most 65535 bytes, Adler-32.
  std::vector<std::uint8_t> z{0x78, 0x01};
  // The do-while writes at least one block, so an empty image still ends with a final block of
  // length 0. Rows of 301 bytes × 300 rows make 90300 bytes, which go out as blocks of 65535 and
  // 24765.
  std::size_t offset = 0;
  do {
    const std::size_t size = std::min<std::size_t>(65535, raw.size() - offset);
    const bool last = offset + size == raw.size();
    // In the block header byte, bit 0 marks the final block and type 00 means stored.
    z.push_back(last ? 1 : 0);
    // LEN goes little-endian, then NLEN, its one's complement; a size of 65535 gives FF FF 00 00.
    z.push_back(static_cast<std::uint8_t>(size));
    z.push_back(static_cast<std::uint8_t>(size >> 8));
    z.push_back(static_cast<std::uint8_t>(~size));
    z.push_back(static_cast<std::uint8_t>(~size >> 8));
    z.insert(z.end(), raw.begin() + offset, raw.begin() + offset + size);
    offset += size;
  } while (offset < raw.size());
  // Adler-32 runs over the uncompressed bytes, with a starting at 1, both sums taken modulo 65521,
  // and the result stored big-endian as b then a.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(z, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  // The three zeros are compression method 0 (deflate), filter method 0 and no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});

  // Returns WriteFileBytes' own result.
  return testkit::WriteFileBytes(path, std::string(png.begin(), png.end()));
}

}  // namespace noruteka::wine_test
