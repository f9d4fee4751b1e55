// The data file's bytes in memory: the mark, the decoded text, and the bytes a save writes.
#pragma once

#include <string>
#include <string_view>

#include "storage/code_page.h"
#include "storage/path_string.h"
#include "storage/text_codec.h"
#include "storage/text_encoding.h"

namespace noruteka {

struct DetectedMark {
  TextEncoding Encoding;
  std::size_t Length;  // bytes of the mark: 3, 2, or 0 when there is none
};

// The first match wins: EF BB BF (UTF-8), FF FE (UTF-16 LE), FE FF (UTF-16 BE); anything else,
// also an empty file or one shorter than a mark, has no mark and defaultEncoding.
DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept;

// Decodes the bytes after the mark in the detected encoding, with the line-break rule. Throws
// EEncodingError (naming fileName) when UTF-8 after its mark is not well-formed, or when bytes
// after the mark yield no character at all.
DecodedText DecodeMemoBytes(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                            const PathString& fileName);

// The whole file a save writes: the encoding's mark when writeBom, then the encoded text.
std::string EncodeMemoBytes(std::u16string_view text, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage);

}  // namespace noruteka
