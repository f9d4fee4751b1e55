// TMemo: the multi-line plain-text editor; its text is reached through Lines.
#pragma once

#include <memory>

#include "ui/control.h"
#include "ui/memo_strings.h"
#include "ui/unicode_string.h"

namespace noruteka {

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The memo owns its Lines. Without a horizontal scroll bar it would wrap; with one it never does.
class TMemo : public TWinControl {
public:
  explicit TMemo(TWinControl& parent);
  ~TMemo() override;

  TStrings* Lines() const noexcept { return lines_.get(); }

  // Empties the whole text at once, as an edit the user can undo in the memo.
  void Clear();

  void SetScrollBars(TScrollStyle scrollBars);

private:
  native::Memo* memo_;
  std::unique_ptr<TStrings> lines_;
};

}  // namespace noruteka
