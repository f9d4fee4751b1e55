// Detecting the byte-order mark at the start of the data file.
#include "storage/byte_order_mark.h"

#include "text/encoding_table.h"

namespace noruteka {

DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept {
  for (const EncodingRules& rules : Encodings()) {
    if (!rules.Mark.empty() && bytes.starts_with(rules.Mark)) return {rules.Encoding, rules.Mark.size()};
  }
  return {defaultEncoding, 0};
}

}  // namespace noruteka
