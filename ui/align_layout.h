// The alignment layout: places a parent's children by their Align in the client rectangle.
#pragma once

#include <span>

#include "ui/geometry.h"

namespace noruteka {

// How a control follows its parent's client area. alNone keeps its bounds (anchored left and top).
enum TAlign { alNone, alTop, alBottom, alClient };

struct AlignedItem {
  TAlign Align = alNone;
  TRect Bounds;  // in: current bounds; out: the placed bounds
};

// Applies the alignments in this order: every alTop item (in list order) takes the top of the
// free rectangle at full width keeping its height, every alBottom item the bottom, every
// alClient item what is left; alNone items are not moved. Sizes never go below zero.
void AlignItems(const TRect& clientRect, std::span<AlignedItem> items) noexcept;

}  // namespace noruteka
