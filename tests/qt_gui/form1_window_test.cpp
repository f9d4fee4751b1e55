// The real window's widgets: geometry, resizing, fonts, captions, the memo's bars, the calendar, the error box.
#include "gui_fixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

#include "app/startup.h"
#include "ui/qt/calendar/month_calendar_widget.h"
#include "ui/qt/memo/memo_editor.h"

namespace noruteka {
namespace {

using qt::MonthCalendarWidget;

class Form1Window : public Form1Gui {};

QRect Designed(int left, int top, int width, int height) { return QRect(left, top, width, height); }

TEST_F(Form1Window, WidgetsSitWhereTheLayoutPutsThemAndFollowAResize) {
  CreateAndShow();
  QWidget* window = Widget(Form1);
  // The window opens at 604 by 389 before any resize, so the first case also checks the starting
  // layout without changing the size.
  EXPECT_EQ(window->size(), QSize(604, 389));
  const struct {
    int width, height;
    QRect panel1, button1, button2, memo1, panel2, calendar;
  } cases[] = {
      {604, 389, Designed(0, 348, 604, 41), Designed(40, 6, 75, 25), Designed(488, 6, 75, 25),
       Designed(0, 168, 604, 180), Designed(0, 0, 604, 168), Designed(1, 1, 602, 166)},
      {704, 389, Designed(0, 348, 704, 41), Designed(40, 6, 75, 25), Designed(488, 6, 75, 25),
       Designed(0, 168, 704, 180), Designed(0, 0, 704, 168), Designed(1, 1, 702, 166)},
      {500, 300, Designed(0, 259, 500, 41), Designed(40, 6, 75, 25), Designed(488, 6, 75, 25),
       Designed(0, 168, 500, 91), Designed(0, 0, 500, 168), Designed(1, 1, 498, 166)},
  };
  // Worked numbers: Panel1 keeps a height of 41 at the bottom, so its top is 389-41=348 or
  // 300-41=259. The memo fills the space between Panel2's 168 pixels and Panel1, giving
  // 348-168=180 or 259-168=91. The calendar sits inside Panel2's one-pixel bevel, so it is two
  // pixels narrower, for example 604-2=602, and 166 high.
  for (const auto& c : cases) {
    window->resize(c.width, c.height);
    // The resize is only laid out once the loop runs, so the geometries are read after processing
    // events.
    QCoreApplication::processEvents();
    // The width labels any failure with its case; each of the three widths is distinct.
    SCOPED_TRACE(c.width);
    // The buttons' rectangles are relative to Panel1, so they stay at 40 and 488 whatever the
    // window's height.
    EXPECT_EQ(Widget(Form1->Panel1)->geometry(), c.panel1);
    EXPECT_EQ(Widget(Form1->Button1)->geometry(), c.button1);
    EXPECT_EQ(Widget(Form1->Button2)->geometry(), c.button2);  // cut off at 500, never moved
    EXPECT_EQ(Widget(Form1->Memo1)->geometry(), c.memo1);
    EXPECT_EQ(Widget(Form1->Panel2)->geometry(), c.panel2);
    EXPECT_EQ(Widget(Form1->MonthCalendar1)->geometry(), c.calendar);
  }
  // Offscreen, Qt reports 96 dpi and nothing is scaled.
  EXPECT_EQ(native::ScreenLogicalDpi(), 96);
}

TEST_F(Form1Window, CaptionsFontsAndBevels) {
  CreateAndShow();
  // The caption holds two spaces between the name and "Ver".
  EXPECT_EQ(Widget(Form1)->windowTitle(), QString::fromUtf16(u"ノルテカ  Ver 1.00 2018.1"));
  auto* button1 = static_cast<QPushButton*>(Widget(Form1->Button1));
  EXPECT_EQ(button1->text(), QString::fromUtf16(u"削除"));
  EXPECT_EQ(static_cast<QPushButton*>(Widget(Form1->Button2))->text(), QStringLiteral("Close"));
  // The focused button is drawn as the default one; Enter on it is ours to decide.
  EXPECT_TRUE(button1->isDefault());
  EXPECT_FALSE(static_cast<QPushButton*>(Widget(Form1->Button2))->isDefault());
  // With autoDefault off, Button1 is not made default by Qt's focus handling, yet it is still
  // default; Button2 never is.
  EXPECT_FALSE(button1->autoDefault());

  // Only the first of qt::kTahomaFiles is checked. The family is compared only where that file
  // exists, while pixel size and boldness are compared on every machine.
  const bool haveTahoma = QFile::exists(QString::fromLatin1(qt::kTahomaFiles[0]));
  const struct {
    TWinControl* control;
    int pixels;
    bool bold;
  } fonts[] = {{Form1->Button1, 13, true},
               {Form1->Button2, 13, true},
               {Form1->Memo1, 16, false},
               {Form1->MonthCalendar1, 11, false}};
  for (const auto& f : fonts) {
    const QFont font = Widget(f.control)->font();
    EXPECT_EQ(font.pixelSize(), f.pixels);
    EXPECT_EQ(font.bold(), f.bold);
    if (haveTahoma) {
      EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Tahoma"));
    }
  }
  for (TWinControl* panel : {static_cast<TWinControl*>(Form1->Panel1), static_cast<TWinControl*>(Form1->Panel2)}) {
    auto* frame = static_cast<QFrame*>(Widget(panel));
    EXPECT_EQ(frame->frameShape(), QFrame::Panel);
    EXPECT_EQ(frame->frameShadow(), QFrame::Raised);
    EXPECT_EQ(frame->lineWidth(), 1);
    // A line width of 1 takes one pixel from each side, which is why the calendar sits at (1, 1)
    // in Panel2.
    EXPECT_EQ(frame->contentsRect(), frame->rect().adjusted(1, 1, -1, -1));
  }
}

TEST_F(Form1Window, TheMemoNeverWrapsAndShowsBothBarsDisabledWhenThereIsNothingToScroll) {
  CreateAndShow();
  auto* editor = static_cast<qt::MemoEditor*>(Widget(Form1->Memo1));
  // With no wrapping and both bars forced on, the two short lines of the default text overflow
  // nothing, so both bars show but are disabled.
  EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE), QsciScintillaBase::SC_WRAP_NONE);
  EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(editor->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(editor->verticalScrollBar()->isVisible());
  EXPECT_FALSE(editor->horizontalScrollBar()->isEnabled());
  EXPECT_FALSE(editor->verticalScrollBar()->isEnabled());
  EXPECT_EQ(Form1->Memo1->Lines()->Text(), u"Memo1\r\n");  // "Memo1" and an empty second line
  EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), 2);

  // The result is two lines: 400 'x' characters, which are wider than the memo, and "end".
  Form1->Memo1->Lines()->SetText(UnicodeString(400, u'x') + u"\r\nend");
  // The editor widens its scroll range on a timer once it has drawn the long line.
  QTest::qWait(100);
  EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), 2);
  EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0ul), 1) << "the long line was wrapped";
  EXPECT_TRUE(editor->horizontalScrollBar()->isEnabled());
  EXPECT_GT(editor->horizontalScrollBar()->maximum(), 0);
}

TEST_F(Form1Window, TheCalendarShowsTodayAndTheStoredDateNever) {
  CreateAndShow();
  auto* calendar = static_cast<MonthCalendarWidget*>(Widget(Form1->MonthCalendar1));
  EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
  // The first visible month is compared against day 1 of the current month.
  EXPECT_EQ(calendar->firstVisibleMonth(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
  EXPECT_GE(calendar->visibleMonthCount(), 1);
}

// Closes the next message box after checking it holds what the error box must.
void AcceptErrorBox(QString caption, QString text, bool* seen) {
  // The zero-delay timer runs the check inside the event loop of the modal box, because the call
  // that shows the box does not return until the box is accepted.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed ASSERT returns from this lambda only and leaves seen false. The caller's
    // EXPECT_TRUE(seen) then reports that no box appeared.
    ASSERT_NE(box, nullptr);
    *seen = true;
    EXPECT_EQ(box->windowTitle(), caption);
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().at(0)), QMessageBox::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->isModal());
    box->accept();
  });
}

TEST_F(Form1Window, TheErrorBoxHasTheTitleTheTextRuleTheIconAndOneOk) {
  CreateAndShow();
  bool seen = false;
  // The box adds a full stop to the message, and with plain-text format the tags appear literally.
  AcceptErrorBox(QStringLiteral("noruteka"), QStringLiteral("<b>Disk</b> full?."), &seen);
  Application->ShowException(Exception(u"<b>Disk</b> full?"));
  EXPECT_TRUE(seen);
}

// Each case makes form creation throw: an Exception's message gains a full stop, and a thrown int
// gives an empty text. Form1 stays null and no data file is written.
TEST_F(Form1Window, AStartUpFailureShowsOneBoxNoWindowAndReturnsZero) {
  const struct {
    void (*createForms)();
    const char* text;
  } cases[] = {
      {[] { throw Exception(u"Cannot create the window"); }, "Cannot create the window."},
      {[] { throw 7; }, ""},
  };
  for (const auto& c : cases) {
    bool seen = false;
    AcceptErrorBox(QStringLiteral("noruteka"), QString::fromUtf8(c.text), &seen);
    // Even after a failed start, RunApplication returns 0.
    EXPECT_EQ(RunApplication(c.createForms), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Form1, nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(DataFile()));
}

}  // namespace
}  // namespace noruteka
