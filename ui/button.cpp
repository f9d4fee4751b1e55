// TButton: a push button that runs OnClick.
#include "ui/button.h"

#include "ui/error_boundary.h"

namespace noruteka {

// The raw pointer is kept before AttachNative takes ownership of the peer, so SetCaption can reach
// the button without a cast.
TButton::TButton(TWinControl& parent) : TWinControl(&parent) {
  auto native = native::CreateButton(parent.NativeWindow(), *this);
  button_ = native.get();
  AttachNative(std::move(native));
  SetTabStop(true);
}

void TButton::SetCaption(const UnicodeString& caption) {
  caption_ = caption;
  button_->SetCaption(caption);
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

// Any error from OnClick is reported here, so it never reaches the native button.
void TButton::NativeClick() noexcept {
  ReportingErrors([&] { Click(); });
}

}  // namespace noruteka
