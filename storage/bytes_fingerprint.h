// The fingerprint of a file's bytes (size and 64-bit hash), taken whole or piece by piece as the bytes pass.
#pragma once

#include <cstdint>
#include <string_view>

namespace noruteka {

// Size and 64-bit hash of a file's bytes: enough to tell whether the bytes on disk changed. The
// recovery log records fingerprints on the disk (the bytes its text builds on, the bytes a save
// wrote), so the function is part of the log's format: fixed for its version, the same on every
// system and byte order, its values pinned by a test.
struct BytesFingerprint {
  std::uint64_t Size = 0;
  std::uint64_t Hash = 0;
  static BytesFingerprint Of(std::string_view bytes) noexcept;
  friend bool operator==(const BytesFingerprint&, const BytesFingerprint&) = default;
};

// Takes the bytes in pieces, in order; where the pieces are cut does not change the fingerprint.
class BytesHasher {
public:
  void Add(std::string_view bytes) noexcept;
  // The fingerprint of every byte added so far.
  BytesFingerprint Fingerprint() const noexcept;

private:
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kBlock = 8 * kLanes;  // one 64-bit word for each lane
  // Folds count whole blocks into the lanes, the lanes held in registers throughout.
  void AddBlocks(const unsigned char* blocks, std::size_t count) noexcept;
  std::uint64_t lanes_[kLanes] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char pending_[kBlock] = {};  // the bytes of an unfinished block
  std::size_t pendingSize_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace noruteka
