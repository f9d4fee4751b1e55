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
  }
}

TEST(MemoText, ALoneCrOrLfBecomesABreak) {
  // The memo's text only ever holds CR LF breaks; the editor cannot hold a lone CR or LF as a
  // character, so each starts a paragraph and comes back as CR LF.
  Session();
  QPlainTextEdit editor;
  qt::SetMemoText(editor, u"a\rb\nc");
  EXPECT_EQ(qt::MemoTextOf(editor), u"a\r\nb\r\nc");
}

}  // namespace
}  // namespace noruteka
