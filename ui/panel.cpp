// TPanel: a bevelled container.
#include "ui/panel.h"

#include <algorithm>

namespace noruteka {

TPanel::TPanel(TWinControl& parent) : TWinControl(&parent) {
  AttachNative(native::CreatePanel(parent.NativeWindow(), *this));
}

TRect TPanel::AlignRect() const {
  // Clamped at zero: a 100×50 panel gives {1,1,99,49}; a panel 1 pixel wide gives width 0, not -1.
  const int width = std::max(0, Width() - 2 * kBevelWidth);
  const int height = std::max(0, Height() - 2 * kBevelWidth);
  return TRect{kBevelWidth, kBevelWidth, kBevelWidth + width, kBevelWidth + height};
}

}  // namespace noruteka
