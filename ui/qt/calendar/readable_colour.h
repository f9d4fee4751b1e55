// Colours chosen by how well they stand out from what they are drawn on, so that a dark or
// high-contrast palette keeps every mark readable.
#pragma once

#include <QColor>

namespace noruteka::qt {

// How much two colours differ in lightness, from 1 (the same) to 21 (black and white), counted as
// the Web Content Accessibility Guidelines count it: the ratio of the relative luminances, each
// plus 0.05. Text reads well from 4.5 on; a line or large mark from 3.
double ContrastRatio(const QColor& a, const QColor& b) noexcept;

// The preferred colour when it stands out from the background by at least minimum; otherwise
// whichever of the two stands out more.
QColor ReadableOn(const QColor& background, const QColor& preferred, const QColor& alternative,
                  double minimum) noexcept;

}  // namespace noruteka::qt
