// The main window as a screen reader reads it: a window of two unnamed groupings, the buttons, the memo and the
// calendar.
#include "gui_fixture.h"

#include <QAccessible>
#include <QLocale>

#include "ui/qt/calendar/calendar_dates.h"
#include "ui/qt/calendar/month_calendar_widget.h"
#include "ui/qt/qt_convert.h"

namespace noruteka {
namespace {

using qt::FullDateName;
using qt::MonthCalendarWidget;
using qt::MonthTitle;

class WindowAccessibility : public Form1Gui {
protected:
  // Each test starts with the form created and shown, so every control already has a widget and an
  // accessible interface to query.
  void SetUp() override { CreateAndShow(); }
  static QAccessibleInterface* Of(TWinControl* control) {
    return QAccessible::queryAccessibleInterface(Widget(control));
  }
  // The first part under root, depth first, that the test accepts.
  template <typename Test>
  static QAccessibleInterface* Find(QAccessibleInterface* root, Test test) {
    // A null root ends the search, and a part is tested before its children, so the first match in
    // pre-order, depth-first order wins.
    if (root == nullptr || test(root)) return root;
    for (int i = 0; i < root->childCount(); ++i) {
      // The first child subtree with a match ends the loop, and later siblings are not visited.
      if (QAccessibleInterface* found = Find(root->child(i), test)) return found;
    }
    return nullptr;
  }
};

TEST_F(WindowAccessibility, EachControlHasItsRoleAndName) {
  QAccessibleInterface* window = Of(Form1);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), qt::QStringFromUnicode(Form1->Caption()));
  // Both sides of the comparison above come from the caption, so this check is needed to fail an
  // empty caption.
  EXPECT_FALSE(window->text(QAccessible::Name).isEmpty());

  struct Case {
    TWinControl* control;
    QAccessible::Role role;
    QString name;
    TWinControl* parent;
  };
  // Panels must be unnamed groupings directly under the window; buttons and the calendar need only
  // sit under their own control parent's interface.
  const Case cases[] = {
      {Form1->Panel1, QAccessible::Grouping, QString(), Form1},
      {Form1->Panel2, QAccessible::Grouping, QString(), Form1},
      {Form1->Button1, QAccessible::Button, QStringLiteral("削除"), Form1->Button1->Parent()},
      {Form1->Button2, QAccessible::Button, QStringLiteral("Close"), Form1->Button2->Parent()},
      {Form1->Memo1, QAccessible::EditableText, QStringLiteral("Memo"), Form1},
      {Form1->MonthCalendar1, QAccessible::Table, QStringLiteral("Calendar"), Form1->MonthCalendar1->Parent()},
  };
  for (const Case& c : cases) {
    QAccessibleInterface* part = Of(c.control);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->role(), c.role) << c.name.toStdString();
    EXPECT_EQ(part->text(QAccessible::Name), c.name) << c.name.toStdString();
    // Compares interface pointers: the reported parent must be the very object Of returns for the
    // expected control.
    EXPECT_EQ(part->parent(), Of(c.parent)) << c.name.toStdString();
  }
}

TEST_F(WindowAccessibility, TodayIsFoundFromTheWindowByItsFullDate) {
  const auto* calendar = static_cast<MonthCalendarWidget*>(Widget(Form1->MonthCalendar1));
  // The expected name comes from the calendar's own today and locale, so the test holds whatever
  // the machine's date or language.
  const QString today = FullDateName(calendar->today(), calendar->locale());
  QAccessibleInterface* cell = Find(Of(Form1), [&today](QAccessibleInterface* part) {
    return part->role() == QAccessible::Cell && part->text(QAccessible::Name) == today;
  });
  ASSERT_NE(cell, nullptr) << today.toStdString();
  EXPECT_EQ(cell->text(QAccessible::Description), QStringLiteral("Today"));
  // Besides being found by name, the cell must carry the description and be selected.
  EXPECT_TRUE(cell->state().selected) << "the window opens with today selected";
  // Its month is the first one shown, named by its title.
  EXPECT_EQ(cell->parent()->text(QAccessible::Name), MonthTitle(calendar->today(), calendar->locale()));
}

}  // namespace
}  // namespace noruteka
