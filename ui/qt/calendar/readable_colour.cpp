// Contrast of two colours, and the choice of a colour that stands out from a background.
#include "ui/qt/calendar/readable_colour.h"

#include <cmath>

namespace noruteka::qt {
namespace {

// One sRGB channel made linear.
double Linear(double channel) noexcept {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour) noexcept {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) noexcept {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

QColor ReadableOn(const QColor& background, const QColor& preferred, const QColor& alternative,
                  double minimum) noexcept {
  const double preferredRatio = ContrastRatio(preferred, background);
  if (preferredRatio >= minimum) return preferred;
  return ContrastRatio(alternative, background) > preferredRatio ? alternative : preferred;
}

}  // namespace noruteka::qt
