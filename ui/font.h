// A component's font: a negative Height is the character height in pixels (-11 is 8 points at 96 dpi).
#pragma once

#include "ui/unicode_string.h"

namespace noruteka {

struct TFont {
  UnicodeString Name = u"Tahoma";
  int Height = -11;
  bool Bold = false;
  friend bool operator==(const TFont&, const TFont&) = default;
};

}  // namespace noruteka
