// For tests, benchmarks and fuzzers only: the data file's bytes decoded and encoded whole, and the file's state in one
// struct.
#pragma once

#include <string>
#include <string_view>

#include "base/path_string.h"
#include "storage/code_page.h"
#include "storage/memo_file.h"
#include "text/text_codec.h"

namespace noruteka::test {

// The format and the record kept together, for a test that holds both in one place.
struct MemoFileState : MemoFormat, MemoDiskRecord {};

inline void ReadMemoFile(MemoText& memo, MemoFileState& state, const PathString& fileName,
                         std::size_t pieceBytes = MemoBytesDecoder::kDefaultPieceBytes) {
  noruteka::ReadMemoFile(fs::NativeFileSystem(), memo, state, state, fileName, pieceBytes);
}
inline void WriteMemoFile(const MemoText& memo, MemoFileState& state, const PathString& fileName) {
  noruteka::WriteMemoFile(fs::NativeFileSystem(), memo, state, state, fileName);
}

// MemoBytesDecoder over bytes held whole, into UTF-16 or into a memo's UTF-8.
DecodedText DecodeMemoBytes(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                            const PathString& fileName);
DecodedUtf8 DecodeMemoBytesUtf8(std::string_view bytesAfterMark, TextEncoding encoding, const AnsiCodePage& codePage,
                                const PathString& fileName);

// The whole file MemoBytesEncoder writes for a text held whole, in UTF-16 or as a memo's UTF-8.
std::string EncodeMemoBytes(std::u16string_view text, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage);
std::string EncodeMemoBytes(std::string_view memoUtf8, TextEncoding encoding, bool writeBom,
                            const AnsiCodePage& codePage);

}  // namespace noruteka::test
