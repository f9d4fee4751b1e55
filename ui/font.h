// A component's font, in the VCL's terms: a negative Height is the character height in pixels.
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
