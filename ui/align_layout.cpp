// The alignment layout: alTop, then alBottom, then alClient; alNone stays where it is.
#include "ui/align_layout.h"

#include <algorithm>

namespace noruteka {

void AlignItems(const TRect& clientRect, std::span<AlignedItem> items) noexcept {
  TRect free = clientRect;
  const int width = std::max(0, free.Width());
  for (AlignedItem& item : items) {
    if (item.Align != alTop) continue;
    const int height = std::max(0, item.Bounds.Height());
    item.Bounds = TRect{free.Left, free.Top, free.Left + width, free.Top + height};
    free.Top += height;
  }
  for (AlignedItem& item : items) {
    if (item.Align != alBottom) continue;
    const int height = std::max(0, item.Bounds.Height());
    item.Bounds = TRect{free.Left, free.Bottom - height, free.Left + width, free.Bottom};
    free.Bottom -= height;
  }
  for (AlignedItem& item : items) {
    if (item.Align != alClient) continue;
    // When the bands overlap there is no room left: an empty rectangle at the free top.
    item.Bounds = TRect{free.Left, free.Top, free.Left + width, std::max(free.Top, free.Bottom)};
  }
}

}  // namespace noruteka
