// The memo's CR LF text through the editor's paragraphs and back, exactly.
#include "gui_fixture.h"

#include <QPlainTextEdit>

#include "storage/errors.h"
#include "ui/qt/memo_text.h"

namespace noruteka {
namespace {

TEST(MemoText, RoundTripsThroughTheEditorsParagraphs) {
  Session();
  QPlainTextEdit editor;
  const struct {
    const char* name;
    std::u16string text;
    int paragraphs;
  } cases[] = {
      {"empty", u"", 1},
      {"one line", u"Memo1", 1},
      {"a final CR LF shows an empty last line", u"Memo1\r\n", 2},
      {"only breaks", u"\r\n\r\n", 3},
      {"blank lines inside", u"a\r\n\r\n\r\nb", 4},
      {"tab, no-break space and U+3000 stay", u"\t a\u00A0b\u3000", 1},
      {"a line separator stays a character", u"a\u2028b", 1},
      {"surrogate pair and an unpaired half", u"\U0001F600\xD800x", 1},
      {"a long line", std::u16string(5000, u'w') + u"\r\nz", 2},
  };
  for (const auto& c : cases) {
    qt::SetMemoText(editor, c.text);
    EXPECT_EQ(editor.blockCount(), c.paragraphs) << c.name;
    EXPECT_EQ(qt::MemoTextOf(editor), c.text) << c.name;
    EXPECT_TRUE(qt::MemoHoldsExactly(c.text)) << c.name;
  }
}

TEST(MemoText, WhatTheEditorCannotHoldAsACharacterBecomesABreak) {
  // A loaded memo only ever holds CR LF breaks. The editor cannot hold a lone CR or LF, a
  // paragraph separator (U+2029) or the frame marks U+FDD0 and U+FDD1 as characters: each starts
  // a paragraph and comes back as CR LF.
  Session();
  QPlainTextEdit editor;
  qt::SetMemoText(editor, u"a\rb\nc\u2029d\uFDD0e\uFDD1f");
  EXPECT_EQ(qt::MemoTextOf(editor), u"a\r\nb\r\nc\r\nd\r\ne\r\nf");
  // So the memo says so before it takes such a text, and the load counts as lossy.
  for (const std::u16string text : {u"a\rb", u"a\nb", u"a\r", u"\n", u"a\u2029b", u"a\uFDD0", u"\uFDD1b",
                                    u"a\r\n\rb"}) {
    qt::SetMemoText(editor, text);
    EXPECT_NE(qt::MemoTextOf(editor), text);
    EXPECT_FALSE(qt::MemoHoldsExactly(text));
  }
}

}  // namespace
}  // namespace noruteka
