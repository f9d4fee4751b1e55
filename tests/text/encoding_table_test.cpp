// The encodings' table as the files on disk rely on it: the codes recovery logs name encodings by, and the marks
// that name a file's encoding.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "text/byte_order_mark.h"
#include "text/encoding_table.h"

namespace noruteka {
namespace {

// The codes that logs written by every release so far hold: a renumbered row would make an old log
// open in another encoding.
TEST(EncodingTable, EachEncodingKeepsTheNumberReleasedLogsHold) {
  const struct {
    TextEncoding Encoding;
    std::uint8_t Code;
  } released[] = {
      {TextEncoding::Ansi, 1}, {TextEncoding::Utf8, 2}, {TextEncoding::Utf16LE, 3}, {TextEncoding::Utf16BE, 4}};
  for (const auto& row : released) {
    EXPECT_EQ(RulesOf(row.Encoding).StoredCode, row.Code);
    ASSERT_NE(RulesOfStoredCode(row.Code), nullptr);
    EXPECT_EQ(RulesOfStoredCode(row.Code)->Encoding, row.Encoding);
  }
  // 0 is a log's "no encoding recorded"; a code no row has is a later version's or a damaged log's.
  for (const std::uint8_t unknown : {0, 5, 255}) EXPECT_EQ(RulesOfStoredCode(unknown), nullptr) << int(unknown);
}

TEST(EncodingTable, AMarkNamesTheEncodingAndTheBytesItTakes) {
  const struct {
    const char* Name;
    std::string Bytes;
    TextEncoding Encoding;
    std::size_t Length;
  } cases[] = {
      {"UTF-8's mark before text", "\xEF\xBB\xBFx", TextEncoding::Utf8, 3},
      {"UTF-8's mark alone", "\xEF\xBB\xBF", TextEncoding::Utf8, 3},
      {"UTF-16 LE's mark", std::string("\xFF\xFEx\0", 4), TextEncoding::Utf16LE, 2},
      {"UTF-16 BE's mark", std::string("\xFE\xFF\0x", 4), TextEncoding::Utf16BE, 2},
      {"two bytes of UTF-8's mark", "\xEF\xBB", TextEncoding::Ansi, 0},
      {"a mark's bytes later in the file", "x\xEF\xBB\xBF", TextEncoding::Ansi, 0},
      {"an empty file", "", TextEncoding::Ansi, 0},
  };
  for (const auto& c : cases) {
    const DetectedMark mark = DetectMark(c.Bytes, TextEncoding::Ansi);
    EXPECT_EQ(mark.Encoding, c.Encoding) << c.Name;
    EXPECT_EQ(mark.Length, c.Length) << c.Name;
  }
}

// Each encoding's own mark names that encoding, so where one mark begins with another's (UTF-32 LE's
// begins with UTF-16 LE's) the longer one wins, whatever the rows' order.
TEST(EncodingTable, TheLongestMarkAFileBeginsWithWins) {
  for (const EncodingRules& rules : Encodings()) {
    if (rules.Mark.empty()) continue;
    const DetectedMark mark = DetectMark(std::string(rules.Mark) + "x", TextEncoding::Ansi);
    EXPECT_EQ(mark.Encoding, rules.Encoding) << std::string(rules.Mark.size(), '?');
    EXPECT_EQ(mark.Length, rules.Mark.size());
  }
}

}  // namespace
}  // namespace noruteka
