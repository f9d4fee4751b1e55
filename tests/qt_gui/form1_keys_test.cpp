// The keyboard on the real window: first focus, Tab cycle, arrows, Enter, Space, Escape, the memo's keys.
#include "gui_fixture.h"

#include <QImage>

#include "ui/qt/memo/memo_editor.h"

namespace noruteka {
namespace {

// Every test starts with the window created and shown; Key sends to Handle() rather than the
// focused widget, so the window's own handling decides where each key goes.
class Form1Keys : public Form1Gui {
protected:
  void SetUp() override { CreateAndShow(); }
  static QWidget* Focus() { return QApplication::focusWidget(); }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Handle(), key, modifiers);
  }
  static UnicodeString MemoText() { return Form1->Memo1->Lines()->Text(); }
};

TEST_F(Form1Keys, FocusStartsOnDeleteAndTabCyclesThroughCloseAndTheMemo) {
  // Button1 takes the first focus; three Tabs then visit Close, the memo and Button1 again.
  EXPECT_EQ(Focus(), Widget(Form1->Button1));
  QWidget* const forward[] = {Widget(Form1->Button2), Widget(Form1->Memo1), Widget(Form1->Button1)};
  for (QWidget* next : forward) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), next);
  }
  // Shift+Tab arrives as Backtab from the window system, or as Tab with Shift.
  QWidget* const backward[] = {Widget(Form1->Memo1), Widget(Form1->Button2), Widget(Form1->Button1)};
  // The two forms of Shift+Tab alternate so that each is seen to step back.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focus(), backward[0]);
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Focus(), backward[1]);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focus(), backward[2]);
  // The memo still holds its starting text, so no Tab was inserted while it had the focus.
  EXPECT_EQ(MemoText(), u"Memo1\r\n") << "a Tab went into the memo";
}

TEST_F(Form1Keys, ArrowsMoveBetweenTheTwoButtons) {
  const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up};
  QWidget* expected = Widget(Form1->Button1);
  for (Qt::Key key : keys) {
    // The expected focus toggles each step: Right from Button1 goes to Button2, Right again wraps
    // to Button1, then Down, Left and Up toggle the same way.
    expected = expected == Widget(Form1->Button1) ? Widget(Form1->Button2) : Widget(Form1->Button1);
    Key(key);
    EXPECT_EQ(Focus(), expected) << key;
  }
}

TEST_F(Form1Keys, EnterAndSpaceOnDeleteEmptyTheMemoAndEscapeDoesNothing) {
  // Escape comes first, to show it neither empties the memo nor closes the window; the text is
  // refilled between keys so each of Return, Space and keypad Enter is seen to empty it.
  Key(Qt::Key_Escape);
  EXPECT_EQ(MemoText(), u"Memo1\r\n");
  EXPECT_FALSE(Form1->Closed());
  Key(Qt::Key_Return);
  EXPECT_EQ(MemoText(), u"");
  Form1->Memo1->Lines()->SetText(u"x");
  Key(Qt::Key_Space);
  EXPECT_EQ(MemoText(), u"");
  Form1->Memo1->Lines()->SetText(u"y");
  Key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(MemoText(), u"");
  EXPECT_EQ(Focus(), Widget(Form1->Button1));
}

TEST_F(Form1Keys, TheMemoTakesEnterAndArrowsButNotTab) {
  Form1->Memo1->Lines()->SetText(u"");
  Form1->Memo1->SetFocus();
  QTest::keyClicks(Focus(), QStringLiteral("ab"));
  Key(Qt::Key_Return);
  QTest::keyClicks(Focus(), QStringLiteral("c"));
  Key(Qt::Key_Return, Qt::ShiftModifier);  // a line break too, not a line separator
  // From the start of the empty third line, Left reaches the end of "c" and Up lands between "a"
  // and "b", where the next character goes: "ab\r\nc\r\n" becomes "a日b\r\nc\r\n".
  Key(Qt::Key_Left);
  Key(Qt::Key_Up);
  // A key event with no key code, only text, which the memo inserts as typed.
  QTest::sendKeyEvent(QTest::Click, Focus(), Qt::Key_unknown, QString::fromUtf16(u"日"), Qt::NoModifier);
  EXPECT_EQ(MemoText(), u"a日b\r\nc\r\n");
  EXPECT_EQ(Focus(), Widget(Form1->Memo1));
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focus(), Widget(Form1->Button1));
  EXPECT_EQ(MemoText(), u"a日b\r\nc\r\n");
}

TEST_F(Form1Keys, TheCalendarNeverTakesTheFocus) {
  QWidget* calendar = Widget(Form1->MonthCalendar1);
  EXPECT_EQ(calendar->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->rect().center());
  EXPECT_EQ(Focus(), Widget(Form1->Button1));
  // Four Tabs go round the three-stop cycle once and one step further.
  for (int i = 0; i < 4; ++i) {
    Key(Qt::Key_Tab);
    EXPECT_NE(Focus(), calendar);
  }
}

TEST_F(Form1Keys, AMouseClickInTheMemoMovesWhereTabContinues) {
  // The click goes to the editor's viewport, the widget that takes its mouse events.
  QWidget* memo = static_cast<qt::MemoEditor*>(Widget(Form1->Memo1))->viewport();
  QTest::mouseClick(memo, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(Focus(), Widget(Form1->Memo1));
  // The form's ActiveControl follows the click, so the next Tab continues from the memo to
  // Button1.
  EXPECT_EQ(Form1->ActiveControl(), Form1->Memo1);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focus(), Widget(Form1->Button1));
}

// Whether the memo as drawn now shows any pixel in the selection's colour.
bool ShowsSelection(qt::MemoEditor& editor) {
  const QRgb highlight = editor.palette().color(QPalette::Highlight).rgb();
  // The grab is converted to RGB32 so each pixel compares exactly with the highlight's QRgb; one
  // matching pixel is enough.
  const QImage image = editor.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == highlight) return true;
    }
  }
  return false;
}

TEST_F(Form1Keys, TheSelectionShowsOnlyWhileTheMemoHasTheFocus) {
  auto* editor = static_cast<qt::MemoEditor*>(Widget(Form1->Memo1));
  Form1->Memo1->SetFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(ShowsSelection(*editor));
  Key(Qt::Key_Tab);
  EXPECT_FALSE(ShowsSelection(*editor));
  // SCI_GETSELECTIONEMPTY gives 0 while text is selected.
  EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY), 0) << "the selection itself stays";
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(ShowsSelection(*editor));
}

}  // namespace
}  // namespace noruteka
