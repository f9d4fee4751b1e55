// The error-box text rule, the title rule and the UTF-8 helpers.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "ui/error_text.h"
#include "ui/native.h"
#include "ui/unicode_string.h"

namespace noruteka {
namespace {

// Each case holds a label, the exception's message and the text the error box should show.
struct FullStopCase {
  const char* name;
  std::u16string message;
  std::u16string shown;
};

// The test is the last UTF-16 code unit: above 46 gets a full stop. So '.', '!', ',', ')', '-',
// space and line break keep the text as it is, while '/' (47) and everything above it, even '?',
// ':' and '。', get one. For the emoji the last unit is its low surrogate, which is also above 46.
TEST(ErrorBoxText, AppendsAFullStopOnlyAfterAUnitAbove46) {
  const FullStopCase cases[] = {
      {"empty stays empty", u"", u""},
      {"full stop", u"Disk full.", u"Disk full."},
      {"exclamation mark (33)", u"Stop!", u"Stop!"},
      {"comma (44)", u"a,", u"a,"},
      {"closing parenthesis (41)", u"(x)", u"(x)"},
      {"hyphen (45)", u"x-", u"x-"},
      {"space (32)", u"x ", u"x "},
      {"line break (10)", u"x\n", u"x\n"},
      {"slash (47), the first unit that gets one", u"a/", u"a/."},
      {"letter", u"Abc", u"Abc."},
      {"digit", u"Error 5", u"Error 5."},
      {"question mark", u"Why?", u"Why?."},
      {"colon", u"Cause:", u"Cause:."},
      {"kana", u"エラー", u"エラー."},
      {"ideographic full stop", u"失敗。", u"失敗。."},
      {"low surrogate of an emoji", u"x\U0001F600", u"x\U0001F600."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorBoxText(Exception(c.message)), c.shown) << c.name;
  }
}

// Gives an exception_ptr to pass to Exception as its inner error.
std::exception_ptr Wrapped(const Exception& error) { return std::make_exception_ptr(error); }

// The chain is followed down to the deepest Exception, here two levels below the outer one, and
// the full-stop rule still applies to the message taken from it.
TEST(ErrorBoxText, TheInnermostNonEmptyMessageReplacesTheOuterOne) {
  const Exception innermost(u"Access denied");
  const Exception middle(u"Could not open", Wrapped(innermost));
  EXPECT_EQ(ErrorBoxText(Exception(u"Outer", Wrapped(middle))), u"Access denied.");
  // An innermost error without a message leaves the outer message in place.
  EXPECT_EQ(ErrorBoxText(Exception(u"Outer", Wrapped(Exception(u"")))), u"Outer.");
  // An inner error that is not an Exception has no message to offer.
  EXPECT_EQ(ErrorBoxText(Exception(u"Outer", std::make_exception_ptr(std::runtime_error("x")))), u"Outer.");
}

// Lowers only A-Z and leaves every other unit alone; it is the lowering function handed to
// TitleFromExeName.
UnicodeString AsciiLower(const UnicodeString& text) {
  UnicodeString lower = text;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

// The name is cut after the last separator and again at its first dot, its first character is
// kept, and the rest is lowered: DAILY.NOTES.EXE becomes DAILY, then Daily. A name that starts
// with a dot, like .hidden, leaves nothing.
TEST(TitleRule, NameAfterTheLastSeparatorCutAtTheFirstDotRestLowerCased) {
  const struct {
    std::u16string exeName;
    std::u16string title;
  } cases[] = {
#ifdef _WIN32
      {u"C:\\Tools\\NOTES.EXE", u"Notes"},
      {u"C:\\Tools\\DAILY.NOTES.EXE", u"Daily"},
      {u"C:\\sched2.exe", u"sched2"},
#else
      {u"/opt/tools/NOTES.EXE", u"Notes"},
      {u"/opt/tools/DAILY.NOTES.EXE", u"Daily"},
      {u"/home/me/sched2.exe", u"sched2"},
      {u"/usr/local/bin/noruteka", u"noruteka"},
      {u"/usr/local/bin/NoRuTeKa", u"Noruteka"},
      // A backslash is an ordinary character in a Linux file name.
      {u"/tmp/A\\B.bin", u"A\\b"},
      {u"/tmp/.hidden", u""},
#endif
      {u"BARE", u"Bare"},
  };
  // The exe name is printed as UTF-8 when a case fails.
  for (const auto& c : cases) {
    EXPECT_EQ(TitleFromExeName(c.exeName, AsciiLower), c.title) << UnicodeToUtf8(c.exeName);
  }
}

TEST(TitleRule, KeepsAFirstCharacterOutsideTheBasicPlaneWhole) {
  // The first character is a surrogate pair, so both units stay untouched and only AB is lowered.
  EXPECT_EQ(TitleFromExeName(u"/x/\U0001D400AB.exe", AsciiLower), u"\U0001D400ab");
}

// The round trip covers 1-, 2-, 3- and 4-byte UTF-8 and CR LF. The number of U+FFFD varies: one
// for a sequence cut short, but one per byte for the overlong and surrogate forms.
TEST(Utf8, RoundTripsEveryKindOfCharacterAndReplacesBadInput) {
  const std::u16string text = u"a\u00E9\u65E5\U0001F600\r\n";
  EXPECT_EQ(Utf8ToUnicode(UnicodeToUtf8(text)), text);
  // The literal is split so that b is not read as part of the \xFF hex escape.
  EXPECT_EQ(Utf8ToUnicode("a\xFF"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUnicode("\xE6\x97"), u"\uFFFD");                  // cut short
  EXPECT_EQ(Utf8ToUnicode("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(Utf8ToUnicode("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate
  // When encoding, a lone high surrogate becomes the UTF-8 bytes of the replacement character.
  EXPECT_EQ(UnicodeToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");          // unpaired surrogate
}

}  // namespace
}  // namespace noruteka
