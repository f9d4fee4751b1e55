// TStrings: the memo's lines, the way storage reaches the memo's text, with the file-format settings.
#pragma once

#include <optional>

#include "storage/memo_format.h"
#include "storage/memo_text.h"
#include "ui/native.h"
#include "ui/unicode_string.h"

namespace noruteka {

// The memo's text as a whole (UTF-16, lines joined by CR LF) and the format settings it carries
// from the data file's load to its save. Owned by its TMemo.
class TStrings : public MemoText {
public:
  explicit TStrings(native::Memo& memo) noexcept : memo_(memo) {}

  // MemoText: the native memo's whole text.
  std::u16string Text() const override;
  void ReplaceText(std::u16string text) override;
  bool HoldsExactly(std::u16string_view text) const override { return memo_.HoldsExactly(text); }
  void ReadText(const MemoTextSink& sink) const override { memo_.ReadText(sink); }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override { return memo_.BeginReplace(sizeHint); }
  void SetText(const UnicodeString& text) { ReplaceText(text); }

  // Empty until a load has looked at a file's first bytes.
  const std::optional<TextEncoding>& Encoding() const noexcept { return format_.Encoding; }
  TextEncoding DefaultEncoding() const noexcept { return format_.DefaultEncoding; }
  bool WriteBOM() const noexcept { return format_.WriteBOM; }

  // The settings as a load records them and a save reads them.
  MemoFormat& Format() noexcept { return format_; }

private:
  native::Memo& memo_;
  MemoFormat format_;
};

}  // namespace noruteka
