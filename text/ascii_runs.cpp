// Runs of ASCII found quickly, eight bytes or four code units at a time.
#include "text/ascii_runs.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace noruteka {
namespace {

// The first position from `from` on (from > 0) whose byte and the byte before it are both ASCII,
// judged eight positions at a time; the size of bytes when there is none.
std::size_t NextAsciiAfterAscii(std::string_view bytes, std::size_t from) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = from;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t here;
    std::uint64_t before;
    std::memcpy(&here, p + at, sizeof here);
    std::memcpy(&before, p + at - 1, sizeof before);
    const std::uint64_t both = ~(here | before) & 0x8080808080808080ull;
    if (both != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(both) : std::countl_zero(both);
      return at + static_cast<std::size_t>(bit) / 8;
    }
  }
  for (; at < bytes.size(); ++at) {
    if (p[at] < 0x80 && p[at - 1] < 0x80) return at;
  }
  return bytes.size();
}

}  // namespace

// Eight bytes at a time.
std::size_t AsciiRun(std::string_view bytes, std::size_t at) noexcept {
  const std::size_t start = at;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at - start;
}

std::size_t NextLongAsciiRun(std::string_view bytes, std::size_t from, std::size_t& run) noexcept {
  std::size_t at = from;
  run = 0;
  while (at < bytes.size()) {
    at = NextAsciiAfterAscii(bytes, at);
    if (at == bytes.size()) break;
    run = AsciiRun(bytes, at);
    if (run >= kLongAsciiRun || at + run == bytes.size()) return at;
    at += run;
  }
  run = 0;
  return bytes.size();
}

// Four units at a time.
std::size_t AsciiRun(std::u16string_view units, std::size_t at) noexcept {
  const std::size_t start = at;
  for (; at + 4 <= units.size(); at += 4) {
    std::uint64_t word;
    std::memcpy(&word, units.data() + at, sizeof word);
    if ((word & 0xFF80FF80FF80FF80ull) != 0) break;
  }
  while (at < units.size() && units[at] < 0x80) ++at;
  return at - start;
}

// Every unit starts a character.
std::size_t NextLongAsciiRun(std::u16string_view units, std::size_t from, std::size_t& run) noexcept {
  for (std::size_t at = from; at < units.size(); ++at) {
    if (units[at] < 0x80) {
      run = AsciiRun(units, at);
      if (run >= kLongAsciiRun || at + run == units.size()) return at;
      at += run - 1;
    }
  }
  run = 0;
  return units.size();
}

void AppendWidened(std::u16string& text, std::string_view ascii) {
  const std::size_t used = text.size();
  text.resize(used + ascii.size());
  char16_t* out = text.data() + used;
  const auto* in = reinterpret_cast<const unsigned char*>(ascii.data());
  for (std::size_t i = 0; i < ascii.size(); ++i) out[i] = in[i];
}

void AppendNarrowed(std::string& bytes, std::u16string_view ascii) {
  const std::size_t used = bytes.size();
  bytes.resize(used + ascii.size());
  char* out = bytes.data() + used;
  for (std::size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<char>(ascii[i]);
}

}  // namespace noruteka
