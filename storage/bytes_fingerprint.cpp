// A fast 64-bit hash of a file's bytes, fed in pieces, to tell whether the file on disk changed.
#include "storage/bytes_fingerprint.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace noruteka {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// Each step is a bijection of the lane, so two inputs that differ in one word never meet in it.
std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) noexcept {
  lane = (lane ^ word) * kMultiplier;
  return lane ^ (lane >> 29);
}

// Eight bytes as a little-endian word, whatever the machine's order: one unaligned load, and a
// byte swap on a big-endian machine.
std::uint64_t LoadWord(const unsigned char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace

void BytesHasher::AddBlocks(const unsigned char* blocks, std::size_t count) noexcept {
  // The lanes are copied out and back once, not stored at every word. Independent lanes keep the
  // multiplier busy while each one waits for its last product.
  std::uint64_t lanes[kLanes];
  std::copy(std::begin(lanes_), std::end(lanes_), lanes);
  for (; count > 0; --count, blocks += kBlock) {
    for (std::size_t k = 0; k < kLanes; ++k) lanes[k] = Mix(lanes[k], LoadWord(blocks + 8 * k));
  }
  std::copy(std::begin(lanes), std::end(lanes), lanes_);
}

void BytesHasher::Add(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  size_ += size;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(size, kBlock - pendingSize_);
    std::memcpy(pending_ + pendingSize_, p, take);
    pendingSize_ += take;
    p += take;
    size -= take;
    if (pendingSize_ < kBlock) return;
    AddBlocks(pending_, 1);
    pendingSize_ = 0;
  }
  const std::size_t whole = size / kBlock;
  AddBlocks(p, whole);
  p += whole * kBlock;
  size -= whole * kBlock;
  std::memcpy(pending_, p, size);
  pendingSize_ = size;
}

BytesFingerprint BytesHasher::Fingerprint() const noexcept {
  std::uint64_t lanes[kLanes];
  std::copy(std::begin(lanes_), std::end(lanes_), lanes);
  // The last, unfinished block, eight bytes to a word.
  std::uint64_t tail = 0;
  for (std::size_t i = 0, shift = 0; i < pendingSize_; ++i, shift += 8) {
    if (shift == 64) {
      lanes[0] = Mix(lanes[0], tail);
      tail = 0;
      shift = 0;
    }
    tail |= static_cast<std::uint64_t>(pending_[i]) << shift;
  }
  std::uint64_t hash = Mix(size_, tail);
  for (const std::uint64_t lane : lanes) hash = Mix(hash, lane);
  return BytesFingerprint{size_, hash};
}

BytesFingerprint BytesFingerprint::Of(std::string_view bytes) noexcept {
  BytesHasher hasher;
  hasher.Add(bytes);
  return hasher.Fingerprint();
}

}  // namespace noruteka
