// What storage needs of the memo: its whole text, read and replaced in one piece.
#pragma once

#include <string>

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
};

}  // namespace noruteka
