// "削除" on the real window is an edit of the memo: Ctrl+Z in the memo brings the text back.
#include "gui_fixture.h"

#include <QAction>
#include <QMenu>

#include "ui/qt/memo/memo_editor.h"

namespace noruteka {
namespace {

class Form1Undo : public Form1Gui {
protected:
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Handle(), key, modifiers);
  }
  static UnicodeString MemoText() { return Form1->Memo1->Lines()->Text(); }
  // Into the memo as a user gets there from "削除": Tab to "Close", Tab to the memo.
  static void TabIntoMemo() {
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Widget(Form1->Memo1));
  }
};

TEST_F(Form1Undo, CtrlZInTheMemoBringsBackWhatDeleteEmptied) {
  // Blank lines, trailing blanks and Japanese: the text must come back to the character.
  const UnicodeString loaded = u"買い物: 牛乳\r\n\r\n  indented  \r\nlast";
  WriteBytes(DataFile(),
             "\xEF\xBB\xBF"
             "買い物: 牛乳\r\n\r\n  indented  \r\nlast");
  CreateAndShow();
  ASSERT_EQ(MemoText(), loaded);
  // The ways a user presses "削除"; the focus starts on it, so a stray key is the likely one.
  const struct {
    const char* name;
    std::function<void()> press;
  } presses[] = {
      {"Space", [] { Key(Qt::Key_Space); }},
      {"Enter", [] { Key(Qt::Key_Return); }},
      {"a click", [] { QTest::mouseClick(Widget(Form1->Button1), Qt::LeftButton); }},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(press.name);
    Form1->Button1->SetFocus();
    press.press();
    EXPECT_EQ(MemoText(), u"");
    ASSERT_NO_FATAL_FAILURE(TabIntoMemo());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MemoText(), loaded);
  }
  // The loaded text is where the history starts: a further undo does not bring back "Memo1".
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(MemoText(), loaded);
}

TEST_F(Form1Undo, ASecondDeleteAfterTypingIsUndoneToTheTypedText) {
  WriteBytes(DataFile(),
             "\xEF\xBB\xBF"
             "old");
  CreateAndShow();
  Key(Qt::Key_Space);
  ASSERT_NO_FATAL_FAILURE(TabIntoMemo());
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(MemoText(), u"old");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new "));
  Key(Qt::Key_Return);
  const UnicodeString typed = MemoText();
  ASSERT_NE(typed, u"old");
  Key(Qt::Key_Tab);  // from the memo back to "削除"
  ASSERT_EQ(QApplication::focusWidget(), Widget(Form1->Button1));
  Key(Qt::Key_Space);
  EXPECT_EQ(MemoText(), u"");
  ASSERT_NO_FATAL_FAILURE(TabIntoMemo());
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(MemoText(), typed);
  // What is saved on close is the restored text.
  Form1->Close();
  EXPECT_EQ(ReadBytes(DataFile()), "\xEF\xBB\xBF" + std::string(QString::fromStdU16String(typed).toUtf8()));
}

TEST_F(Form1Undo, TheMemosRightClickUndoBringsBackWhatDeleteEmptied) {
  WriteBytes(DataFile(),
             "\xEF\xBB\xBF"
             "kept\r\nnote");
  CreateAndShow();
  auto* editor = static_cast<qt::MemoEditor*>(Widget(Form1->Memo1));
  EXPECT_FALSE(editor->CreateContextMenu()->actions().front()->isEnabled()) << "nothing to undo after the load";
  Key(Qt::Key_Space);
  ASSERT_EQ(MemoText(), u"");
  const auto menu = editor->CreateContextMenu();
  QAction* undo = menu->actions().front();
  EXPECT_TRUE(undo->text().startsWith(QStringLiteral("&Undo")));
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_EQ(MemoText(), u"kept\r\nnote");
}

}  // namespace
}  // namespace noruteka
