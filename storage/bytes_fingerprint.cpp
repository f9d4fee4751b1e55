// A fast 64-bit hash of a file's bytes, to tell whether the file on disk changed.
#include <cstdint>
#include <cstring>

#include "storage/memo_file.h"

namespace noruteka {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// Each step is a bijection of the lane, so two inputs that differ in one word never meet in it.
std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) noexcept {
  lane = (lane ^ word) * kMultiplier;
  return lane ^ (lane >> 29);
}

std::uint64_t LoadWord(const unsigned char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

BytesFingerprint BytesFingerprint::Of(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  // Four independent lanes keep the multiplier busy.
  std::uint64_t lanes[4] = {1, 2, 3, 4};
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    for (int k = 0; k < 4; ++k) lanes[k] = Mix(lanes[k], LoadWord(p + i + 8 * k));
  }
  std::uint64_t tail = 0;
  for (std::size_t shift = 0; i < size; ++i, shift += 8) {
    if (shift == 64) {
      lanes[0] = Mix(lanes[0], tail);
      tail = 0;
      shift = 0;
    }
    tail |= static_cast<std::uint64_t>(p[i]) << shift;
  }
  std::uint64_t hash = Mix(size, tail);
  for (const std::uint64_t lane : lanes) hash = Mix(hash, lane);
  return BytesFingerprint{size, hash};
}

}  // namespace noruteka
