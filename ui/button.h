// TButton: a push button; a click, Enter or Space runs OnClick.
#pragma once

#include "ui/control.h"
#include "ui/events.h"
#include "ui/unicode_string.h"

namespace noruteka {

class TButton : public TWinControl {
public:
  explicit TButton(TWinControl& parent);

  const UnicodeString& Caption() const noexcept { return caption_; }
  void SetCaption(const UnicodeString& caption);

  // Runs OnClick, as a press by mouse or keyboard does.
  void Click();

  TNotifyEvent OnClick;

protected:
  void NativeClick() noexcept override;

private:
  native::Button* button_;
  UnicodeString caption_;
};

}  // namespace noruteka
