// Detecting the byte-order mark at the start of a text's bytes.
#include "text/byte_order_mark.h"

#include "text/encoding_table.h"

namespace noruteka {

DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept {
  DetectedMark found{defaultEncoding, 0};
  for (const EncodingRules& rules : Encodings()) {
    if (rules.Mark.size() > found.Length && bytes.starts_with(rules.Mark)) found = {rules.Encoding, rules.Mark.size()};
  }
  return found;
}

}  // namespace noruteka
