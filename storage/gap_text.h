// A text held with a gap where it was last edited, so that edits one after another move little.
// Internal to storage.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace noruteka {

// Bytes with a gap at the place of the last edit: typing edits one place after another, so each
// edit moves only the bytes between it and the one before.
class GapText {
public:
  explicit GapText(std::string text) : bytes_(std::move(text)), gapStart_(bytes_.size()), gapEnd_(bytes_.size()) {}
  std::size_t Size() const noexcept { return bytes_.size() - (gapEnd_ - gapStart_); }
  void Replace(std::size_t at, std::size_t removed, std::string_view inserted) {
    MoveGapTo(at);
    gapEnd_ += removed;
    if (gapEnd_ - gapStart_ < inserted.size()) Widen(inserted.size());
    // A deletion's inserted text may be an empty view with no address at all.
    if (!inserted.empty()) std::memcpy(bytes_.data() + gapStart_, inserted.data(), inserted.size());
    gapStart_ += inserted.size();
  }
  // The text, without the gap.
  std::string Text() const {
    std::string text(bytes_.data(), gapStart_);
    text.append(bytes_.data() + gapEnd_, bytes_.size() - gapEnd_);
    return text;
  }
  std::string Take() && {
    bytes_.erase(gapStart_, gapEnd_ - gapStart_);
    return std::move(bytes_);
  }

private:
  void MoveGapTo(std::size_t at) noexcept {
    char* data = bytes_.data();
    if (at < gapStart_) {
      const std::size_t moved = gapStart_ - at;
      std::memmove(data + gapEnd_ - moved, data + at, moved);
      gapStart_ = at;
      gapEnd_ -= moved;
    } else if (at > gapStart_) {
      const std::size_t moved = at - gapStart_;
      std::memmove(data + gapStart_, data + gapEnd_, moved);
      gapStart_ = at;
      gapEnd_ += moved;
    }
  }
  void Widen(std::size_t needed) {
    const std::size_t after = bytes_.size() - gapEnd_;
    const std::size_t grow = std::max(needed, bytes_.size() / 2 + 4096);
    bytes_.resize(bytes_.size() + grow);
    char* data = bytes_.data();
    std::memmove(data + bytes_.size() - after, data + gapEnd_, after);
    gapEnd_ = bytes_.size() - after;
  }

  std::string bytes_;
  std::size_t gapStart_;
  std::size_t gapEnd_;
};

}  // namespace noruteka
