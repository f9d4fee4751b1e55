// The replacement found between a memo's earlier and current text: named cases, and a sweep around the block edges.
#include <gtest/gtest.h>

#include <string>

#include "text/text_difference.h"

namespace noruteka {
namespace {

// The rule written plainly, one unit at a time: the slow twin of the block comparison.
TextDifference ReferenceDifference(std::u16string_view earlier, std::u16string_view current) {
  std::size_t start = 0;
  while (start < earlier.size() && start < current.size() && earlier[start] == current[start]) ++start;
  if (start == earlier.size() && start == current.size()) return {};
  std::size_t end = 0;
  while (start + end < earlier.size() && start + end < current.size() &&
         earlier[earlier.size() - 1 - end] == current[current.size() - 1 - end]) {
    ++end;
  }
  if (start > 0 && earlier[start - 1] >= 0xD800 && earlier[start - 1] <= 0xDBFF) --start;
  if (end > 0 && earlier[earlier.size() - end] >= 0xDC00 && earlier[earlier.size() - end] <= 0xDFFF) --end;
  return {start, earlier.size() - start - end, current.size() - start - end};
}

// The earlier text with the difference applied: what a reader of the reported edit rebuilds.
std::u16string Applied(std::u16string_view earlier, std::u16string_view current, const TextDifference& d) {
  std::u16string text(earlier.substr(0, d.Position));
  text += current.substr(d.Position, d.Inserted);
  text += earlier.substr(d.Position + d.Removed);
  return text;
}

void ExpectDifference(std::u16string_view earlier, std::u16string_view current, const TextDifference& want,
                      const std::string& name) {
  const TextDifference got = FindTextDifference(earlier, current);
  EXPECT_EQ(got.Position, want.Position) << name;
  EXPECT_EQ(got.Removed, want.Removed) << name;
  EXPECT_EQ(got.Inserted, want.Inserted) << name;
  EXPECT_EQ(Applied(earlier, current, got), current) << name;
}

TEST(TextDifference, NamedCases) {
  const struct {
    const char* name;
    std::u16string earlier;
    std::u16string current;
    TextDifference want;
  } cases[] = {
      {"both empty", u"", u"", {0, 0, 0}},
      {"equal", u"memo", u"memo", {0, 0, 0}},
      {"typed into an empty memo", u"", u"ab", {0, 0, 2}},
      {"emptied (削除)", u"ab\r\ncd", u"", {0, 6, 0}},
      {"typed at the end", u"ab", u"abc", {2, 0, 1}},
      {"typed at the start", u"bc", u"abc", {0, 0, 1}},
      {"typed in the middle", u"ac", u"abc", {1, 0, 1}},
      {"Enter: CR LF inserted", u"ab", u"a\r\nb", {1, 0, 2}},
      {"Backspace over a CR LF", u"a\r\nb", u"ab", {1, 2, 0}},
      {"a repeated letter typed: the common start takes the run", u"aa", u"aaa", {2, 0, 1}},
      {"a repeated letter deleted", u"aaa", u"aa", {2, 1, 0}},
      {"a selection typed over", u"abcdef", u"abXef", {2, 2, 1}},
      {"a word pasted over the same word", u"one two", u"one two", {0, 0, 0}},
      {"common start and end would overlap", u"abab", u"ab", {2, 2, 0}},
      // U+1F600 to U+1F601: the high halves agree, the low halves differ; the pair goes whole.
      {"emoji changed keeps the pair whole", u"x\U0001F600y", u"x\U0001F601y", {1, 2, 2}},
      // U+1F600 to U+2F600: the low halves agree, the high halves differ.
      {"emoji's high half changed keeps the pair whole", u"x\U0001F600y", u"x\U0002F600y", {1, 2, 2}},
      {"emoji typed after an emoji", u"\U0001F600", u"\U0001F600\U0001F600", {2, 0, 2}},
      {"a lone high surrogate before the change goes with it",
       u"\xD800"
       u"a",
       u"\xD800"
       u"b",
       {0, 2, 2}},
      {"a lone low surrogate after the change goes with it", u"a\xDC00", u"b\xDC00", {0, 2, 2}},
      {"U+FFFF and NUL units are units like others",
       std::u16string(u"\uFFFF\0a", 3),
       std::u16string(u"\uFFFF\0b", 3),
       {2, 1, 1}},
  };
  for (const auto& c : cases) ExpectDifference(c.earlier, c.current, c.want, c.name);
}

// Texts longer than several blocks, changed at every place around the block edges (the block is
// 2048 units): the block comparison must find what the unit-by-unit rule finds. Each edit also
// comes with the first unit changed as well (a paste over a selection from the start), so that
// the common end alone has to find the place.
TEST(TextDifference, AgreesWithTheUnitRuleAroundBlockEdges) {
  std::u16string base;
  for (std::size_t i = 0; i < 3 * 2048 + 100; ++i) base += static_cast<char16_t>(u'a' + i % 23);
  const std::size_t places[] = {0,
                                1,
                                2047,
                                2048,
                                2049,
                                4095,
                                4096,
                                4097,
                                base.size() - 2049,
                                base.size() - 2048,
                                base.size() - 2047,
                                base.size() - 1,
                                base.size()};
  const struct {
    const char* name;
    std::size_t removed;
    std::u16string inserted;
  } edits[] = {
      {"one unit typed", 0, u"#"},
      {"one unit deleted", 1, u""},
      {"one unit typed over", 1, u"#"},
      {"a block and one deleted", 2049, u""},
      {"a pasted line", 0, u"pasted\r\n"},
      {"an emoji typed", 0, u"\U0001F600"},
      {"the same unit typed again", 0, u"?"},  // filled in below with the unit before the place
  };
  for (std::size_t place : places) {
    for (const auto& e : edits) {
      const std::size_t removed = std::min(e.removed, base.size() - place);
      std::u16string inserted = e.inserted;
      if (inserted == u"?") inserted = std::u16string(1, place > 0 ? base[place - 1] : u'a');
      std::u16string current = base;
      current.replace(place, removed, inserted);
      const std::string name = std::string(e.name) + " at " + std::to_string(place);
      ExpectDifference(base, current, ReferenceDifference(base, current), name);
      ExpectDifference(current, base, ReferenceDifference(current, base), name + ", undone");
      if (current.empty()) continue;
      current[0] = u'#';
      ExpectDifference(base, current, ReferenceDifference(base, current), name + " and the first unit changed");
    }
  }
}

}  // namespace
}  // namespace noruteka
