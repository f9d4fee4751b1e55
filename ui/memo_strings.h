// TStrings: the memo's lines: the memo's text, and the file-format settings it carries.
#pragma once

#include <optional>

#include "memo/memo_format.h"
#include "memo/memo_text.h"
#include "ui/native.h"
#include "ui/unicode_string.h"

namespace noruteka {

// The memo's text as a whole (UTF-16, lines joined by CR LF) and the format settings it carries
// from the data file's load to its save. Storage reaches the text through the native memo itself
// (MemoText), in the memo's own units. Owned by its TMemo.
class TStrings {
public:
  explicit TStrings(native::Memo& memo) noexcept : memo_(memo) {}

  // The whole text as UTF-16, read from the memo's pieces; a memo of UTF-8 reads its lone CR and
  // LF as CR LF and a byte that starts no character as U+FFFD.
  UnicodeString Text() const;
  // Replaces the whole text in one replacement; the undo history starts anew. Throws
  // EInvalidOperation when the memo cannot take it; the memo then keeps its text.
  void SetText(const UnicodeString& text);
  // The text as storage reads and writes it.
  MemoText& Memo() const noexcept { return memo_; }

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
