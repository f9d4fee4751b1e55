// The memo's replacement text: gathered in blocks of a fixed size, then joined once with room to grow.
#include "ui/win32/memo_pieces.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors.h"

namespace noruteka::win32 {
namespace {

// Blocks of 2 MiB: small against a large memo, so that gathering one costs little more than the
// text, and large enough that a memo of a few MiB is a handful of them.
constexpr std::size_t kBlockUnits = std::size_t{1} << 20;
constexpr std::size_t kLeastRoom = std::size_t{4} << 10;
constexpr std::size_t kMostRoom = std::size_t{1} << 20;

[[noreturn]] void CannotHold() { throw EInvalidOperation(u"The memo cannot hold that much text"); }

class PiecesInSteps final : public MemoTextPieces {
public:
  PiecesInSteps(std::uint64_t sizeHint, std::function<void(std::u16string)> commit)
      : firstBlockUnits_(static_cast<std::size_t>(std::clamp<std::uint64_t>(sizeHint, 1, kBlockUnits))),
        commit_(std::move(commit)) {}

  void Append(MemoPiece piece) override {
    std::u16string_view units = std::get<std::u16string_view>(piece);
    if (units.size() > kMostMemoUnits - total_) CannotHold();
    total_ += units.size();
    try {
      while (!units.empty()) {
        if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
          blocks_.emplace_back().reserve(blocks_.empty() ? firstBlockUnits_ : kBlockUnits);
        }
        std::u16string& block = blocks_.back();
        const std::size_t taken = std::min(units.size(), block.capacity() - block.size());
        block.append(units.substr(0, taken));
        units.remove_prefix(taken);
      }
    } catch (const std::bad_alloc&) {
      CannotHold();
    }
  }

  void Commit() override {
    // A text of one block is that block; a longer one is joined, each block freed as soon as it
    // is in, so that the text and one block at most are held at once.
    std::u16string text;
    std::size_t joined = 0;
    if (blocks_.size() == 1) text = std::move(blocks_[joined++]);
    ReserveInSteps(text, static_cast<std::size_t>(total_));
    for (std::size_t i = joined; i < blocks_.size(); ++i) {
      text.append(blocks_[i]);
      std::u16string().swap(blocks_[i]);
    }
    blocks_.clear();
    commit_(std::move(text));
  }

private:
  std::size_t firstBlockUnits_;
  std::function<void(std::u16string)> commit_;
  std::vector<std::u16string> blocks_;
  std::uint64_t total_ = 0;
};

}  // namespace

std::size_t RoomBeyond(std::size_t units) noexcept { return std::clamp(units / 32, kLeastRoom, kMostRoom); }

void ReserveInSteps(std::u16string& text, std::size_t units) {
  if (units <= text.capacity()) return;
  try {
    text.reserve(units + RoomBeyond(units));
  } catch (const std::bad_alloc&) {
    CannotHold();
  } catch (const std::length_error&) {
    CannotHold();
  }
}

std::unique_ptr<MemoTextPieces> GatherMemoPiecesInSteps(std::uint64_t sizeHint,
                                                        std::function<void(std::u16string)> commit) {
  return std::make_unique<PiecesInSteps>(sizeHint, std::move(commit));
}

}  // namespace noruteka::win32
