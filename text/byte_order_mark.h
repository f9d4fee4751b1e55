// The byte-order mark at the start of a text's bytes, which names its encoding.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text_encoding.h"

namespace noruteka {

struct DetectedMark {
  TextEncoding Encoding;
  std::size_t Length;  // bytes of the mark: 3, 2, or 0 when there is none
};

// The marks of encoding_table.h: the longest one the bytes begin with names their encoding, so that
// a mark beginning with another encoding's (UTF-32 LE's begins with UTF-16 LE's) wins over it.
// Anything else, also an empty file or one shorter than a mark, has no mark and defaultEncoding.
DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept;

}  // namespace noruteka
