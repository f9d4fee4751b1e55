// What storage needs of the memo: its whole text, read and replaced in one piece.
#pragma once

#include <string>
#include <string_view>

namespace noruteka {

// The memo's side of a load or a save. Storage knows nothing of widgets: a control,
// or a plain string in a test, stands behind this.
class MemoText {
public:
  virtual ~MemoText() = default;
  // The whole text exactly as the memo holds it: UTF-16, lines separated by CR LF.
  virtual std::u16string Text() const = 0;
  // Replaces the whole text in one step. Throws (EInvalidOperation) when the memo cannot
  // take it; the memo then keeps its previous text.
  virtual void ReplaceText(std::u16string text) = 0;
  // Whether the memo would give this text back unchanged. An editor that turns some characters
  // into line breaks of its own says false for a text that holds them: the load then counts as
  // lossy, so the bytes on disk are kept as a backup before a save writes over them.
  virtual bool HoldsExactly(std::u16string_view /*text*/) const { return true; }
};

}  // namespace noruteka
