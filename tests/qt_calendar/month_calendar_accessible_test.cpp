// The month calendar as a screen reader reads it: its table, months, named days, arrows, today line and notices.
#include "ui/qt/calendar/month_calendar_accessible.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QPoint>
#include <QString>
#include <QTest>

#include "tests/qt_calendar/qt_environment.h"
#include "tests/qt_calendar/stopped_clock.h"
#include "ui/qt/calendar/calendar_dates.h"
#include "ui/qt/calendar/month_calendar_widget.h"

namespace noruteka {
namespace {

using namespace qt;  // the calendar and its words live in the Qt backend

// The environment is registered during static initialisation, before any test runs, and is handed
// InstallMonthCalendarAccessibility; nothing reads the pointer, hence [[maybe_unused]].
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment(&InstallMonthCalendarAccessibility));

// 15 December 2026 is a Tuesday, so with British Monday-first weeks 30 November leads December's
// grid.
const QDate kToday{2026, 12, 15};

// What the calendar announced, as an assistive tool's handler receives it.
struct Heard {
  QAccessible::Event type;
  QAccessible::Role role;
  QString name;
  bool selected;
};
std::vector<Heard>& HeardEvents() {
  // A function-local static lets Hear, a plain function handed over as a pointer, reach the list;
  // tests clear it before each phase they check.
  static std::vector<Heard> events;
  return events;
}
void Hear(QAccessibleEvent* event) {
  QAccessibleInterface* about = event->accessibleInterface();
  // A failed ASSERT here returns from Hear alone, so the event is not recorded and the test goes
  // on.
  ASSERT_NE(about, nullptr) << "an event about nothing";
  HeardEvents().push_back({event->type(), about->role(), about->text(QAccessible::Name), about->state().selected != 0});
}

class CalendarAccessibility : public ::testing::Test {
protected:
  void SetUp() override {
    // The locale is set before the widget is built, so it takes British words, Monday-first weeks
    // and the "15/12/2026" today line.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    calendar_ = std::make_unique<MonthCalendarWidget>();
    calendar_->resize(602, 166);
    calendar_->setClock(ClockStoppedOn(kToday));
    calendar_->setSelectedDate(kToday);
    // Shown so that rects mapped to the screen are real; events raised while setting up are then
    // cleared so no test hears them.
    calendar_->show();
    HeardEvents().clear();
  }
  void TearDown() override {
    // The widget goes first, while the British locale still holds, and the C locale is restored
    // for the next test.
    calendar_.reset();
    QLocale::setDefault(QLocale::c());
  }

  QAccessibleInterface* Table() const { return QAccessible::queryAccessibleInterface(calendar_.get()); }
  // The first cell of the table named so, searched through the table interface.
  QAccessibleInterface* CellNamed(const QString& name) const {
    // Rows are scanned before columns and the first match is returned; cellAt gives null for blank
    // slots, and null comes back when no cell has the name.
    QAccessibleTableInterface* table = Table()->tableInterface();
    for (int row = 0; row < table->rowCount(); ++row) {
      for (int column = 0; column < table->columnCount(); ++column) {
        QAccessibleInterface* cell = table->cellAt(row, column);
        if (cell != nullptr && cell->text(QAccessible::Name) == name) return cell;
      }
    }
    return nullptr;
  }
  static void Press(QAccessibleInterface* part) {
    // These ASSERTs return from Press only, leaving the caller to check the result.
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->actionInterface(), nullptr);
    part->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  int Months() const { return calendar_->visibleMonthCount(); }

  std::unique_ptr<MonthCalendarWidget> calendar_;
};

TEST_F(CalendarAccessibility, IsATableOfArrowsMonthsAndTheTodayLine) {
  QAccessibleInterface* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Calendar"));
  EXPECT_FALSE(table->state().focusable) << "the calendar never takes the focus";
  ASSERT_GE(Months(), 2);
  // Two arrows, one grouping per visible month and the today line last: with two months that is
  // five children, arrows at 0 and 1, months at 2 and 3, the today line at 4.
  ASSERT_EQ(table->childCount(), Months() + 3);

  struct Part {
    int index;
    QAccessible::Role role;
    QString name;
  };
  const Part parts[] = {
      {0, QAccessible::Button, QStringLiteral("Previous month")},
      {1, QAccessible::Button, QStringLiteral("Next month")},
      {2, QAccessible::Grouping, QStringLiteral("December 2026")},
      {3, QAccessible::Grouping, QStringLiteral("January 2027")},
      {table->childCount() - 1, QAccessible::Link, QStringLiteral("Today: 15/12/2026")},
  };
  for (const Part& part : parts) {
    QAccessibleInterface* child = table->child(part.index);
    ASSERT_NE(child, nullptr) << part.index;
    EXPECT_EQ(child->role(), part.role) << part.index;
    EXPECT_EQ(child->text(QAccessible::Name), part.name) << part.index;
    EXPECT_EQ(child->parent(), table) << part.index;
    EXPECT_EQ(table->indexOfChild(child), part.index);
    EXPECT_FALSE(child->rect().isEmpty()) << part.index;
    // The point in the middle of a part finds the part again.
    EXPECT_EQ(table->childAt(child->rect().center().x(), child->rect().center().y()), child) << part.index;
  }
}

TEST_F(CalendarAccessibility, EveryDayDrawnIsACellNamedByItsFullDate) {
  QAccessibleInterface* table = Table();
  QAccessibleTableInterface* grid = table->tableInterface();
  ASSERT_NE(grid, nullptr);
  // The grid spans all months: seven columns for each month column and six rows for each month
  // row, so three months side by side make 21 x 6.
  EXPECT_EQ(grid->columnCount(), 7 * calendar_->gridColumns());
  EXPECT_EQ(grid->rowCount(), 6 * calendar_->gridRows());
  EXPECT_EQ(grid->columnDescription(0), QStringLiteral("Monday")) << "British weeks start on Monday";
  int cells = 0;
  for (int month = 0; month < Months(); ++month) {
    QAccessibleInterface* group = table->child(2 + month);
    // Reset for each month, so the count compared below is that month's cells alone.
    cells = 0;
    for (int i = 0; i < group->childCount(); ++i) {
      QAccessibleInterface* cell = group->child(i);
      ASSERT_NE(cell, nullptr);
      ASSERT_EQ(cell->role(), QAccessible::Cell);
      EXPECT_EQ(cell->parent(), group);
      EXPECT_EQ(group->indexOfChild(cell), i);
      QAccessibleTableCellInterface* place = cell->tableCellInterface();
      ASSERT_NE(place, nullptr);
      EXPECT_EQ(place->table(), table);
      // The cell at its own row and column is itself, and its name is the date drawn there.
      EXPECT_EQ(grid->cellAt(place->rowIndex(), place->columnIndex()), cell);
      // Row modulo 6 and column modulo 7 give the slot inside one month's 42-slot grid: row 2,
      // column 10 is slot 2 * 7 + 3 = 17.
      const QDate date = calendar_->dateInGrid(month, place->rowIndex() % 6 * 7 + place->columnIndex() % 7);
      EXPECT_EQ(cell->text(QAccessible::Name), FullDateName(date, calendar_->locale()));
      // Cell rects are on the screen while dateRect is in widget coordinates, hence mapToGlobal.
      EXPECT_EQ(cell->rect().center(), calendar_->mapToGlobal(calendar_->dateRect(date).center()));
      ++cells;
    }
    int drawn = 0;
    // Blank slots give an invalid date; greyed days before the first month and after the last
    // month count as drawn.
    for (int index = 0; index < 42; ++index) drawn += calendar_->dateInGrid(month, index).isValid() ? 1 : 0;
    EXPECT_EQ(cells, drawn) << "month " << month;
  }
  // Blank cells have none: January 2027, between two other months, needs only five rows.
  if (Months() >= 3) {
    // Row 5 is the sixth row and column 7 the first column of the second month; 1 January 2027 is
    // a Friday in column 4, and 4 + 31 fills exactly 35 slots, five rows.
    EXPECT_EQ(grid->cellAt(5, 7), nullptr);
  }
}

TEST_F(CalendarAccessibility, TodayIsDescribedAndTheSelectedDayIsSelected) {
  // The selection is moved off today so that today and the selected day are different cells.
  calendar_->setSelectedDate(QDate(2026, 12, 3));
  struct Case {
    const char* name;
    bool today;
    bool selected;
  };
  const Case cases[] = {
      {"15 December 2026", true, false},
      {"3 December 2026", false, true},
      {"30 November 2026", false, false},  // greyed, before the first month
  };
  for (const Case& c : cases) {
    QAccessibleInterface* cell = CellNamed(QString::fromUtf8(c.name));
    ASSERT_NE(cell, nullptr) << c.name;
    EXPECT_EQ(cell->text(QAccessible::Description), c.today ? QStringLiteral("Today") : QString()) << c.name;
    EXPECT_TRUE(cell->state().selectable) << c.name;
    EXPECT_EQ(cell->state().selected, c.selected) << c.name;
    EXPECT_EQ(cell->tableCellInterface()->isSelected(), c.selected) << c.name;
  }
  // Across every visible month exactly one cell is selected.
  const QList<QAccessibleInterface*> selected = Table()->tableInterface()->selectedCells();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front()->text(QAccessible::Name), QStringLiteral("3 December 2026"));
  // A selection scrolled out of view is no cell.
  for (int i = 0; i < 4; ++i) calendar_->showNextMonth();
  EXPECT_TRUE(Table()->tableInterface()->selectedCells().isEmpty());
}

TEST_F(CalendarAccessibility, EachPartsPressDoesWhatAClickDoes) {
  // 1 January 2027 sits in the second visible month, so pressing it selects without scrolling.
  Press(CellNamed(QStringLiteral("1 January 2027")));
  EXPECT_EQ(calendar_->selectedDate(), QDate(2027, 1, 1));
  Press(Table()->child(1));
  EXPECT_EQ(calendar_->firstVisibleMonth(), QDate(2027, 1, 1));
  // From January, two presses on the previous arrow go back to December and then to November.
  Press(Table()->child(0));
  Press(Table()->child(0));
  EXPECT_EQ(calendar_->firstVisibleMonth(), QDate(2026, 11, 1));
  // A greyed day of the month before scrolls it into view, as a click does.
  Press(CellNamed(QStringLiteral("31 October 2026")));
  EXPECT_EQ(calendar_->selectedDate(), QDate(2026, 10, 31));
  EXPECT_EQ(calendar_->firstVisibleMonth(), QDate(2026, 10, 1));
  // The last child is the today line: pressing it selects today and shows December again.
  Press(Table()->child(Table()->childCount() - 1));
  EXPECT_EQ(calendar_->selectedDate(), kToday);
  EXPECT_EQ(calendar_->firstVisibleMonth(), QDate(2026, 12, 1));
}

TEST_F(CalendarAccessibility, DaysNoLongerShownAreLetGoAndTheMonthsRenamed) {
  QAccessibleInterface* group = Table()->child(2);
  QAccessibleInterface* day = CellNamed(QStringLiteral("15 December 2026"));
  ASSERT_NE(day, nullptr);
  // The id is kept rather than the pointer, since the cell's interface is deleted and only a
  // lookup by id can tell it is gone.
  const QAccessible::Id dayId = QAccessible::uniqueId(day);
  // Three steps forward make March 2027 the first month, so no December 2026 day is drawn any
  // longer.
  calendar_->showNextMonth();
  calendar_->showNextMonth();
  calendar_->showNextMonth();
  EXPECT_EQ(QAccessible::accessibleInterface(dayId), nullptr) << "the day's interface went with its cell";
  EXPECT_EQ(Table()->child(2), group) << "a grid keeps its interface";
  EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("March 2027"));
  EXPECT_EQ(CellNamed(QStringLiteral("15 December 2026")), nullptr);
  EXPECT_NE(CellNamed(QStringLiteral("15 March 2027")), nullptr);
  // A smaller calendar shows one month: the grids beyond it are gone.
  QAccessibleInterface* last = Table()->child(1 + Months());
  const QAccessible::Id lastId = QAccessible::uniqueId(last);
  // At one month's size hint exactly one month fits, leaving two arrows, one grouping and the
  // today line.
  calendar_->resize(calendar_->monthSizeHint());
  ASSERT_EQ(Months(), 1);
  EXPECT_EQ(Table()->childCount(), 4);
  EXPECT_EQ(QAccessible::accessibleInterface(lastId), nullptr);
}

TEST_F(CalendarAccessibility, ADestroyedCalendarTakesItsPartsWithIt) {
  // Ids are taken first because the interfaces cannot be asked for anything once the widget is
  // gone.
  const QAccessible::Id day = QAccessible::uniqueId(CellNamed(QStringLiteral("15 December 2026")));
  const QAccessible::Id arrow = QAccessible::uniqueId(Table()->child(0));
  calendar_.reset();
  EXPECT_EQ(QAccessible::accessibleInterface(day), nullptr);
  EXPECT_EQ(QAccessible::accessibleInterface(arrow), nullptr);
}

TEST_F(CalendarAccessibility, AListeningToolHearsANewDayAndNewMonths) {
  bool listening = true;
  // The lambda captures nothing and reads the flag through this static pointer, so setting
  // listening to false later silences the announcements.
  static bool* listens = &listening;
  AnnounceCalendarChanges(
      *calendar_, [] { return *listens; }, &Hear);
  QTest::mouseClick(calendar_.get(), Qt::LeftButton, {}, calendar_->dateRect(QDate(2026, 12, 24)).center());
  ASSERT_EQ(calendar_->selectedDate(), QDate(2026, 12, 24));
  // Both announcements are searched for in all that was heard, in any order.
  bool oldUnselected = false;
  bool newSelected = false;
  for (const Heard& heard : HeardEvents()) {
    oldUnselected = oldUnselected || (heard.type == QAccessible::StateChanged &&
                                      heard.name == QStringLiteral("15 December 2026") && !heard.selected);
    newSelected = newSelected || (heard.type == QAccessible::Selection && heard.role == QAccessible::Cell &&
                                  heard.name == QStringLiteral("24 December 2026") && heard.selected);
  }
  EXPECT_TRUE(oldUnselected);
  EXPECT_TRUE(newSelected);

  HeardEvents().clear();
  QTest::mouseClick(calendar_.get(), Qt::LeftButton, {}, calendar_->nextArrowRect().center());
  ASSERT_EQ(calendar_->firstVisibleMonth(), QDate(2027, 1, 1));
  bool reset = false;
  bool renamed = false;
  for (const Heard& heard : HeardEvents()) {
    // Paging is announced as a model change on the table and a name change on the first grouping,
    // which now shows January.
    reset = reset || (heard.type == QAccessible::TableModelChanged && heard.role == QAccessible::Table);
    renamed = renamed || (heard.type == QAccessible::NameChanged && heard.name == QStringLiteral("January 2027"));
  }
  EXPECT_TRUE(reset);
  EXPECT_TRUE(renamed);

  // A greyed day both moves the months and selects: the tool hears the months first, then the day
  // among them.
  HeardEvents().clear();
  // With January first, 28 to 31 December lead its grid greyed; clicking 31 December moves the
  // view back and selects, and the move is heard first.
  QTest::mouseClick(calendar_.get(), Qt::LeftButton, {}, calendar_->dateRect(QDate(2026, 12, 31)).center());
  ASSERT_FALSE(HeardEvents().empty());
  EXPECT_EQ(HeardEvents().front().type, QAccessible::TableModelChanged);
  EXPECT_EQ(HeardEvents().back().type, QAccessible::Selection);
  EXPECT_EQ(HeardEvents().back().name, QStringLiteral("31 December 2026"));

  // Without a listener nothing is said.
  listening = false;
  HeardEvents().clear();
  QTest::mouseClick(calendar_.get(), Qt::LeftButton, {}, calendar_->nextArrowRect().center());
  // Both a page and a selection happen here, yet nothing is recorded because the listening
  // callback returns false.
  QTest::mouseClick(calendar_.get(), Qt::LeftButton, {}, calendar_->todayLineRect().center());
  EXPECT_TRUE(HeardEvents().empty());
}

TEST_F(CalendarAccessibility, MidnightRenamesTheTodayLine) {
  AnnounceCalendarChanges(
      *calendar_, [] { return true; }, &Hear);
  // todayChanged is emitted directly, without waiting for the midnight timer; the first thing
  // heard is a name change on the today line's link.
  emit calendar_->todayChanged();
  ASSERT_FALSE(HeardEvents().empty());
  EXPECT_EQ(HeardEvents().front().type, QAccessible::NameChanged);
  EXPECT_EQ(HeardEvents().front().role, QAccessible::Link);
}

TEST(CalendarWords, DaysMonthsAndArrowsAreWordedInTheLocalesLanguage) {
  struct Case {
    QLocale locale;
    const char* day;       // 15 December 2026
    const char* month;     // its month's title
    const char* previous;  // the arrows
    const char* next;
    const char* today;  // the description of today's cell
  };
  const Case cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "15 December 2026", "December 2026", "Previous month",
       "Next month", "Today"},
      // The weekday leads, followed by a comma that goes with it.
      {QLocale(QLocale::English, QLocale::UnitedStates), "December 15, 2026", "December 2026", "Previous month",
       "Next month", "Today"},
      // The weekday ends the date, glued to the day's "日" which stays.
      {QLocale(QLocale::Japanese, QLocale::Japan), "2026年12月15日", "2026年12月", "前の月", "次の月", "今日"},
      // The weekday ends it after a blank, which goes with it.
      {QLocale(QLocale::Korean, QLocale::SouthKorea), "2026년 12월 15일", "2026년 12월", "이전 달", "다음 달", "오늘"},
      {QLocale(QLocale::German, QLocale::Germany), "15. Dezember 2026", "Dezember 2026", "Vorheriger Monat",
       "Nächster Monat", "Heute"},
      // The today word's colon comes after a blank in French.
      {QLocale(QLocale::French, QLocale::France), "15 décembre 2026", "décembre 2026", "Mois précédent", "Mois suivant",
       "Aujourd’hui"},
      // A language without words of its own reads English, and its own date.
      {QLocale(QLocale::Swedish, QLocale::Sweden), "15 december 2026", "december 2026", "Previous month", "Next month",
       "Today"},
  };
  for (const Case& c : cases) {
    // No fixture runs here, so each case sets the default locale before building its widget, and
    // the C locale is restored after the loop.
    QLocale::setDefault(c.locale);
    MonthCalendarWidget calendar;
    // At one month's size child 2 is the only month grouping.
    calendar.resize(calendar.monthSizeHint());
    calendar.setClock(ClockStoppedOn(kToday));
    calendar.setSelectedDate(kToday);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&calendar);
    const QString locale = c.locale.name();
    EXPECT_EQ(FullDateName(kToday, c.locale), QString::fromUtf8(c.day)) << locale.toStdString();
    EXPECT_EQ(table->child(0)->text(QAccessible::Name), QString::fromUtf8(c.previous)) << locale.toStdString();
    EXPECT_EQ(table->child(1)->text(QAccessible::Name), QString::fromUtf8(c.next)) << locale.toStdString();
    // Compared without case, so a title that capitalises the month name still matches.
    EXPECT_EQ(table->child(2)->text(QAccessible::Name).toLower(), QString::fromUtf8(c.month).toLower())
        << locale.toStdString();
    const QList<QAccessibleInterface*> selected = table->tableInterface()->selectedCells();
    ASSERT_EQ(selected.size(), 1) << locale.toStdString();
    EXPECT_EQ(selected.front()->text(QAccessible::Name), QString::fromUtf8(c.day)) << locale.toStdString();
    // The selected cell is today, so its description is the today word in the locale's language.
    EXPECT_EQ(selected.front()->text(QAccessible::Description), QString::fromUtf8(c.today)) << locale.toStdString();
  }
  QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace noruteka
