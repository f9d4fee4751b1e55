// Display scaling: designed 96-dpi measures to the screen's logical resolution.
#pragma once

#include "ui/geometry.h"

namespace noruteka {

inline constexpr int kDesignPixelsPerInch = 96;

// value * ppi / 96, rounded to the nearest whole number with halves away from zero.
int ScaleValue(int value, int pixelsPerInch) noexcept;

// Scales each edge on its own, so widths and heights follow from the scaled edges.
TRect ScaleRect(const TRect& rect, int pixelsPerInch) noexcept;

}  // namespace noruteka
