// Detecting the byte-order mark at the start of the data file.
#include "storage/byte_order_mark.h"

namespace noruteka {

DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept {
  if (bytes.starts_with("\xEF\xBB\xBF")) return {TextEncoding::Utf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return {TextEncoding::Utf16LE, 2};
  if (bytes.starts_with("\xFE\xFF")) return {TextEncoding::Utf16BE, 2};
  return {defaultEncoding, 0};
}

}  // namespace noruteka
