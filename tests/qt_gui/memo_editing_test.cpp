// The memo as a plain text field: the keys it keeps, the ones it drops, input methods and undo.
#include "gui_fixture.h"

#include <QInputMethodEvent>

#include <string>
#include <variant>

#include "ui/qt/memo/memo_accessible.h"
#include "ui/qt/memo/memo_editor.h"

namespace noruteka {
namespace {

class MemoEditing : public Form1Gui {
protected:
  void SetUp() override {
    CreateAndShow();
    Form1->Memo1->SetFocus();
  }
  static qt::MemoEditor& Editor() { return *static_cast<qt::MemoEditor*>(Widget(Form1->Memo1)); }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&Editor(), key, modifiers);
  }
  static UnicodeString MemoText() { return Form1->Memo1->Lines()->Text(); }
  static long Caret() { return Editor().SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
};

TEST_F(MemoEditing, TheEditorsExtraCommandsAreGone) {
  Form1->Memo1->Lines()->SetText(u"one\r\ntwo\r\n");
  const long zoom = Editor().SendScintilla(QsciScintillaBase::SCI_GETZOOM);
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } removed[] = {
      {"duplicate the line or selection", Qt::Key_D, Qt::ControlModifier},
      {"cut the line", Qt::Key_L, Qt::ControlModifier},
      {"delete the line", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier},
      {"transpose lines", Qt::Key_T, Qt::ControlModifier},
      {"copy the line", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier},
      {"lower case", Qt::Key_U, Qt::ControlModifier},
      {"upper case", Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier},
      {"zoom in", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier},
      {"zoom out", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier},
      {"delete to the line's start", Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier},
      {"delete to the line's end", Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier},
      {"undo by Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier},
  };
  for (const auto& r : removed) {
    Key(Qt::Key_Right);  // inside "one", nothing selected
    Key(r.key, r.modifiers);
    EXPECT_EQ(MemoText(), u"one\r\ntwo\r\n") << r.name;
    EXPECT_EQ(Editor().SendScintilla(QsciScintillaBase::SCI_GETZOOM), zoom) << r.name;
    Key(Qt::Key_Home, Qt::ControlModifier);
  }
}

TEST_F(MemoEditing, TheUsualKeysEdit) {
  Form1->Memo1->Lines()->SetText(u"alpha beta\r\ngamma");
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Caret(), 17);
  Key(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(MemoText(), u"alpha beta\r\n");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(MemoText(), u"alpha beta\r\ngamma");
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(MemoText(), u"alpha beta\r\n");
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(MemoText(), u"alpha beta\r\n");
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  Key(Qt::Key_Insert, Qt::ControlModifier);  // copy "alpha "
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Insert, Qt::ShiftModifier);  // paste
  Key(Qt::Key_Return);
  EXPECT_EQ(MemoText(), u"alpha beta\r\nalpha \r\n") << "Enter inserts CR LF";
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(MemoText(), u"");
}

TEST_F(MemoEditing, InsertTogglesOvertype) {
  Form1->Memo1->Lines()->SetText(u"abc");
  Key(Qt::Key_Insert);
  QTest::keyClicks(&Editor(), QStringLiteral("XY"));
  Key(Qt::Key_Insert);
  QTest::keyClicks(&Editor(), QStringLiteral("Z"));
  EXPECT_EQ(MemoText(), u"XYZc");
}

TEST_F(MemoEditing, AnInputMethodsCommitLandsAtTheCaret) {
  Form1->Memo1->Lines()->SetText(u"ab");
  Key(Qt::Key_Right);
  QInputMethodEvent composing(QStringLiteral("にほんご"), {});
  QApplication::sendEvent(&Editor(), &composing);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf16(u"日本語"));
  QApplication::sendEvent(&Editor(), &commit);
  EXPECT_EQ(MemoText(), u"a日本語b");
}

TEST_F(MemoEditing, UndoStopsAtTheLoadedText) {
  Form1->Memo1->Lines()->SetText(u"loaded");
  Key(Qt::Key_End);
  QTest::keyClicks(&Editor(), QStringLiteral("!"));
  for (int i = 0; i < 5; ++i) Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(MemoText(), u"loaded");
}

// Every way the text changes reaches the watcher of its edits: the edits, applied in order to the text the
// watch began with, give the text the memo holds, at every step.
TEST_F(MemoEditing, TheEditsRebuildTheText) {
  Form1->Memo1->Lines()->SetText(u"first line\r\nsecond\r\n");
  std::string rebuilt(Editor().Bytes());
  Editor().WatchEdits([&rebuilt](const MemoEdit& edit) {
    rebuilt.replace(edit.Position, edit.Removed, std::get<std::string_view>(edit.Inserted));
  });
  auto expectRebuilt = [&](const char* step) {
    QCoreApplication::processEvents();  // the last edit is reported once the loop runs again
    EXPECT_EQ(rebuilt, std::string(Editor().Bytes())) << step;
  };
  Key(Qt::Key_End);
  QTest::keyClicks(&Editor(), "abc");
  expectRebuilt("typed");
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Return);
  expectRebuilt("backspace and enter");
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  expectRebuilt("undone");
  Key(Qt::Key_Y, Qt::ControlModifier);
  expectRebuilt("redone");
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  expectRebuilt("pasted");
  Form1->Memo1->Clear();
  expectRebuilt("cleared by the button's call");
  Key(Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClicks(&Editor(), "xyz");
  expectRebuilt("the clear undone, then more typed");
  EXPECT_FALSE(rebuilt.empty());
}

// The editor measures the whole line again after each edit, seconds in a line of megabytes: an
// edit in a long line reaches the watcher as soon as the document holds it, before the key is done
// (no turn of the loop needed), and only once. Typing, Backspace, Undo and Redo in the middle of a
// line of 100 KiB.
TEST_F(MemoEditing, AnEditInALongLineIsToldBeforeItsKeyIsDone) {
  Form1->Memo1->Lines()->SetText(u"short\r\n" + std::u16string(100 << 10, u'w') + u"\r\nend");
  std::string rebuilt(Editor().Bytes());
  int told = 0;
  Editor().WatchEdits([&](const MemoEdit& edit) {
    rebuilt.replace(edit.Position, edit.Removed, std::get<std::string_view>(edit.Inserted));
    ++told;
  });
  Editor().SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 50000ul);
  QTest::keyClicks(&Editor(), "abc");
  EXPECT_EQ(told, 3);
  EXPECT_EQ(rebuilt, std::string(Editor().Bytes())) << "typed";
  QTest::keyClick(&Editor(), Qt::Key_Backspace);
  EXPECT_EQ(rebuilt, std::string(Editor().Bytes())) << "backspace";
  QTest::keyClick(&Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rebuilt, std::string(Editor().Bytes())) << "undone";
  QTest::keyClick(&Editor(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(rebuilt, std::string(Editor().Bytes())) << "redone";
  const int toldBeforeTheLoop = told;
  QCoreApplication::processEvents();
  EXPECT_EQ(told, toldBeforeTheLoop) << "an edit told twice";
  EXPECT_EQ(rebuilt, std::string(Editor().Bytes()));
  const long mask = Editor().SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
  EXPECT_EQ(mask, Editor().EditNoticeMask()) << "the notices after an edit stay asked for";
  // While an assistive tool listens, every notice is asked for, and stays so after such an edit.
  qt::WantEditNotices(Editor(), true);
  QTest::keyClicks(&Editor(), "de");
  EXPECT_EQ(rebuilt, std::string(Editor().Bytes())) << "typed while listened to";
  EXPECT_EQ(Editor().SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK),
            static_cast<long>(QsciScintillaBase::SC_MODEVENTMASKALL));
  qt::WantEditNotices(Editor(), false);
}

}  // namespace
}  // namespace noruteka
