// What every memo shares: its length read out, and a replacement gathered whole for a memo of UTF-16 that only
// takes it whole.
#include "memo/memo_text.h"

#include <utility>
#include <variant>

namespace noruteka {
namespace {

class GatheredPieces final : public MemoTextPieces {
public:
  GatheredPieces(std::uint64_t sizeHint, std::function<void(std::u16string)> commit) : commit_(std::move(commit)) {
    // The hint counts bytes; a text rarely has more code units than its file has bytes.
    if (sizeHint <= text_.max_size() && sizeHint <= (std::uint64_t{1} << 30)) {
      text_.reserve(static_cast<std::size_t>(sizeHint));
    }
  }
  void Append(MemoPiece piece) override { text_.append(std::get<std::u16string_view>(piece)); }
  void Commit() override { commit_(std::move(text_)); }

private:
  std::function<void(std::u16string)> commit_;
  std::u16string text_;
};

}  // namespace

std::uint64_t MemoText::UnitCount() const {
  std::uint64_t units = 0;
  ReadText([&units](MemoPiece piece) { std::visit([&units](auto view) { units += view.size(); }, piece); });
  return units;
}

std::unique_ptr<MemoTextPieces> GatherMemoTextPieces(std::uint64_t sizeHint,
                                                     std::function<void(std::u16string)> commit) {
  return std::make_unique<GatheredPieces>(sizeHint, std::move(commit));
}

}  // namespace noruteka
