// TStrings: the memo's lines, the way storage reaches the memo's text, with the file-format settings.
#pragma once

#include <optional>

#include "storage/memo_file.h"
#include "storage/memo_text.h"
#include "ui/native.h"
#include "ui/unicode_string.h"

namespace noruteka {

// The memo's text as a whole (UTF-16, lines joined by CR LF) and what this run knows of the data
// file (its encoding, the settings of a save, the bytes on disk). Owned by its TMemo.
class TStrings : public MemoText {
public:
  explicit TStrings(native::Memo& memo) noexcept : memo_(memo) {}

  // MemoText: the native memo's whole text.
  std::u16string Text() const override;
  void ReplaceText(std::u16string text) override;
  bool HoldsExactly(std::u16string_view text) const override { return memo_.HoldsExactly(text); }
  void ReadText(const MemoTextSink& sink) const override { memo_.ReadText(sink); }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override {
    return memo_.BeginReplace(sizeHint);
  }
  void SetText(const UnicodeString& text) { ReplaceText(text); }

  // Empty until a load has looked at a file's first bytes.
  const std::optional<TextEncoding>& Encoding() const noexcept { return state_.Encoding; }
  TextEncoding DefaultEncoding() const noexcept { return state_.DefaultEncoding; }
  bool WriteBOM() const noexcept { return state_.WriteBOM; }

  // Storage's LoadMemo and SaveMemo over this memo and its state (errors as they throw them).
  void LoadFromFile(const PathString& fileName);
  void SaveToFile(const PathString& fileName);

  MemoFileState& FileState() noexcept { return state_; }

private:
  native::Memo& memo_;
  MemoFileState state_;
};

// LoadMemo and SaveMemo as the main window calls them: through the memo's lines.
inline void LoadMemo(TStrings* lines, const PathString& fileName) { lines->LoadFromFile(fileName); }
inline void SaveMemo(TStrings* lines, const PathString& fileName) { lines->SaveToFile(fileName); }

}  // namespace noruteka
