// The memo as a screen reader reads it: its name, role, text, caret and selection in UTF-16 offsets.
#include "gui_fixture.h"

#include <vector>

#include <QAccessible>

#include "ui/qt/memo/memo_accessible.h"
#include "ui/qt/memo/memo_editor.h"

namespace noruteka {
namespace {

// What the memo announced, as an assistive tool's handler receives it.
struct Heard {
  // The caret is the cursor position of a TextCaretMoved event and -1 for every other event type.
  QAccessible::Event type;
  int caret;
};
std::vector<Heard>& HeardEvents() {
  // The vector is a function-local static so that Hear, passed as a plain function pointer, can
  // record into it; tests clear it before pressing keys.
  static std::vector<Heard> events;
  return events;
}
void Hear(QAccessibleEvent* event) {
  // Hear casts to the cursor event only when the type is TextCaretMoved.
  HeardEvents().push_back({event->type(), event->type() == QAccessible::TextCaretMoved
                                              ? static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition()
                                              : -1});
}

class MemoAccessibility : public Form1Gui {
protected:
  void SetUp() override { CreateAndShow(); }
  static QAccessibleInterface* Memo() { return QAccessible::queryAccessibleInterface(Widget(Form1->Memo1)); }
  static QAccessibleTextInterface* Text() { return Memo()->textInterface(); }
};

TEST_F(MemoAccessibility, IsAnEditableTextNamedMemo) {
  QAccessibleInterface* memo = Memo();
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->role(), QAccessible::EditableText);
  EXPECT_EQ(memo->text(QAccessible::Name), QStringLiteral("Memo"));
  EXPECT_TRUE(memo->state().editable);
  EXPECT_TRUE(memo->state().multiLine);
  ASSERT_NE(memo->textInterface(), nullptr);
  ASSERT_NE(memo->editableTextInterface(), nullptr);
}

// In UTF-16: 'a' is 0, "日" is 1, the emoji is 2 and 3, 'b' is 4, CR LF is 5 and 6, and "line" is 7
// to 10. The total is 17 units.
TEST_F(MemoAccessibility, OffsetsCountUtf16CodeUnitsOfTheMemosText) {
  // "日" takes three bytes in the editor and one code unit here; the emoji four bytes and two.
  const std::u16string text = u"a日\U0001F600b\r\nline two\r\n";
  Form1->Memo1->Lines()->SetText(text);
  QAccessibleTextInterface* memoText = Text();
  EXPECT_EQ(memoText->characterCount(), static_cast<int>(text.size()));
  EXPECT_EQ(memoText->text(0, memoText->characterCount()), QString::fromUtf16(text.data(), text.size()));
  EXPECT_EQ(memoText->text(1, 4), QString::fromUtf16(u"日\U0001F600"));
  EXPECT_EQ(memoText->text(7, 11), QStringLiteral("line"));
  memoText->setCursorPosition(4);
  EXPECT_EQ(memoText->cursorPosition(), 4);
  memoText->setSelection(0, 7, 11);
  int start = -1, end = -1;
  memoText->selection(0, &start, &end);
  EXPECT_EQ(memoText->selectionCount(), 1);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 11);
  // The replacement swaps offsets 7 to 11, "line", for "row"; the memo's text shows the change
  // made in its UTF-8 bytes.
  Memo()->editableTextInterface()->replaceText(7, 11, QStringLiteral("row"));
  EXPECT_EQ(Form1->Memo1->Lines()->Text(), u"a日\U0001F600b\r\nrow two\r\n");
}

// A bare editor with no window is used, so only the Qt session is needed.
TEST(MemoAnnouncements, AListeningToolHearsTheCaretAndTheEdits) {
  Session();
  qt::MemoEditor editor(nullptr);
  editor.show();
  editor.setFocus();
  const auto replacement = editor.BeginReplace(0);
  replacement->Append(std::string_view("日本\r\nxy"));  // the document's own UTF-8
  replacement->Commit();
  qt::AnnounceMemoChanges(
      editor, [] { return true; }, &Hear);
  // The editor asks for every notice while a tool listens.
  qt::WantEditNotices(editor, true);
  HeardEvents().clear();
  // After Ctrl+End and 'z' the text is "日本\r\nxyz": 日, 本, CR, LF, x, y and z take seven code
  // units, so the caret is at 7.
  QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(&editor, QStringLiteral("z"));
  // Processing events lets queued announcements reach Hear before they are checked.
  QCoreApplication::processEvents();
  bool caretAtEnd = false;
  bool inserted = false;
  for (const Heard& heard : HeardEvents()) {
    caretAtEnd = caretAtEnd || (heard.type == QAccessible::TextCaretMoved && heard.caret == 7);
    inserted = inserted || heard.type == QAccessible::TextInserted;
  }
  EXPECT_TRUE(caretAtEnd) << "the caret after \"日本\\r\\nxyz\" is at offset 7";
  EXPECT_TRUE(inserted);
}

}  // namespace
}  // namespace noruteka
