// Display scaling of designed 96-dpi measures.
#include "ui/scaling.h"

#include <cstdint>

namespace noruteka {

int ScaleValue(int value, int pixelsPerInch) noexcept {
  if (pixelsPerInch == kDesignPixelsPerInch) return value;
  const std::int64_t product = static_cast<std::int64_t>(value) * pixelsPerInch;
  const std::int64_t magnitude = product < 0 ? -product : product;
  // Halves away from zero: add half the divisor to the magnitude before dividing.
  const std::int64_t rounded = (2 * magnitude + kDesignPixelsPerInch) / (2 * kDesignPixelsPerInch);
  return static_cast<int>(product < 0 ? -rounded : rounded);
}

TRect ScaleRect(const TRect& rect, int pixelsPerInch) noexcept {
  return TRect{ScaleValue(rect.Left, pixelsPerInch), ScaleValue(rect.Top, pixelsPerInch),
               ScaleValue(rect.Right, pixelsPerInch), ScaleValue(rect.Bottom, pixelsPerInch)};
}

}  // namespace noruteka
