// Shared helpers of the storage tests: a plain-string memo, a temporary directory, and file bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <stdlib.h>

#include "base/errors.h"
#include "memo/memo_text.h"
#include "storage/memo_bytes_decoder.h"
#include "storage/memo_bytes_encoder.h"
#include "testkit/file_bytes.h"
#include "testkit/hex.h"
#include "testkit/storage/memo_whole.h"
#include "testkit/storage/string_memo.h"
#include "testkit/temp_dir.h"
#include "text/byte_order_mark.h"
#include "text/text_codec.h"

namespace noruteka::test {

// How a test memo and ReadMemoFile cut the text: whole (the memo's defaults, ReadMemoFile's usual reads),
// or in small pieces that put an edge at every few bytes and units; each for a memo of UTF-16 (the
// Windows memo) and one of UTF-8 (the Linux memo).
struct PieceWay {
  const char* name;
  MemoUnits units;
  std::size_t memoUnits;  // 0: the memo takes and gives its text whole
  std::size_t readBytes;  // the bytes ReadMemoFile reads at a time
};
inline constexpr PieceWay kPieceWays[] = {{"utf16_whole", MemoUnits::Utf16, 0, MemoBytesDecoder::kDefaultPieceBytes},
                                          {"utf16_pieces_of_1", MemoUnits::Utf16, 1, 1},
                                          {"utf16_pieces_of_7", MemoUnits::Utf16, 7, 7},
                                          {"utf8_whole", MemoUnits::Utf8, 0, MemoBytesDecoder::kDefaultPieceBytes},
                                          {"utf8_pieces_of_1", MemoUnits::Utf8, 1, 1},
                                          {"utf8_pieces_of_7", MemoUnits::Utf8, 7, 7}};

// The names in a directory, sorted.
inline std::set<std::string> Names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// The test kit's temporary folder, whose names the storage tests check.
class TempDir : public testkit::TempDir {
public:
  TempDir() : testkit::TempDir("storage") {}
  // The names in the directory, sorted.
  std::set<std::string> Names() const { return test::Names(Path()); }
};

using testkit::Hex;
using testkit::ReadBytes;
using testkit::WriteBytes;

}  // namespace noruteka::test
