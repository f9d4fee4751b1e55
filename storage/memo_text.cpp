// The memo's text in pieces, for a memo that only takes and gives it whole.
#include "storage/memo_text.h"

#include <utility>

namespace noruteka {
namespace {

class GatheredPieces final : public MemoTextPieces {
public:
  GatheredPieces(std::uint64_t sizeHint, std::function<void(std::u16string)> commit,
                 std::function<bool(std::u16string_view)> holdsExactly)
      : commit_(std::move(commit)), holdsExactly_(std::move(holdsExactly)) {
    // The hint counts bytes; a text rarely has more code units than its file has bytes.
    if (sizeHint <= text_.max_size() && sizeHint <= (std::uint64_t{1} << 30)) {
      text_.reserve(static_cast<std::size_t>(sizeHint));
    }
  }
  void Append(std::u16string_view piece) override { text_.append(piece); }
  bool HoldsExactly() const override { return holdsExactly_(text_); }
  void Commit() override { commit_(std::move(text_)); }

private:
  std::function<void(std::u16string)> commit_;
  std::function<bool(std::u16string_view)> holdsExactly_;
  std::u16string text_;
};

}  // namespace

std::unique_ptr<MemoTextPieces> GatherMemoTextPieces(std::uint64_t sizeHint,
                                                     std::function<void(std::u16string)> commit,
                                                     std::function<bool(std::u16string_view)> holdsExactly) {
  return std::make_unique<GatheredPieces>(sizeHint, std::move(commit), std::move(holdsExactly));
}

void MemoText::ReadText(const MemoTextSink& sink) const {
  const std::u16string text = Text();
  sink(text);
}

std::unique_ptr<MemoTextPieces> MemoText::BeginReplace(std::uint64_t sizeHint) {
  return GatherMemoTextPieces(
      sizeHint, [this](std::u16string text) { ReplaceText(std::move(text)); },
      [this](std::u16string_view text) { return HoldsExactly(text); });
}

}  // namespace noruteka
