// TMemo: the plain-text editor and its lines.
#include "ui/memo.h"

#include <utility>

namespace noruteka {

TMemo::TMemo(TWinControl& parent) : TWinControl(&parent) {
  // The native memo is created inside the parent's native window and sends its events to this
  // memo.
  auto native = native::CreateMemo(parent.NativeWindow(), *this);
  memo_ = native.get();
  AttachNative(std::move(native));
  // TStrings keeps a reference to the native memo, so memo_ must be set first.
  lines_ = std::make_unique<TStrings>(*memo_);
  SetTabStop(true);
}

TMemo::~TMemo() = default;

void TMemo::Clear() { memo_->Clear(); }

void TMemo::SetScrollBars(TScrollStyle scrollBars) {
  memo_->SetScrollBars(scrollBars == ssHorizontal || scrollBars == ssBoth,
                       scrollBars == ssVertical || scrollBars == ssBoth);
}

}  // namespace noruteka
