// The month calendar's accessible interfaces: the table, its months, days, arrows and today line, and its notices.
#include "ui/qt/calendar/month_calendar_accessible.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDate>
#include <QLocale>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "ui/qt/calendar/calendar_dates.h"
#include "ui/qt/calendar/calendar_words.h"
#include "ui/qt/calendar/month_calendar_widget.h"

namespace noruteka::qt {
namespace {

constexpr int kDays = MonthCalendarWidget::kDaysPerWeek;
constexpr int kCells = kDays * MonthCalendarWidget::kWeeks;

// Accessible rectangles are in screen coordinates, so a widget-local rectangle is moved by the
// widget's global position. An empty rectangle, as dateRect gives for a date that is not drawn,
// becomes a null rectangle rather than a zero-sized one at the widget's corner.
QRect OnScreen(const MonthCalendarWidget& calendar, QRect rect) {
  return rect.isEmpty() ? QRect() : QRect(calendar.mapToGlobal(rect.topLeft()), rect.size());
}

// The one action of every part: a press does what a click does.
class PressAction : public QAccessibleActionInterface {
public:
  // Only the standard press action is offered, and it has no key binding.
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override {
    // Any other action name is ignored.
    if (actionName == pressAction()) Press();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
  // Each part does here what a click on it does; a grid does nothing.
  virtual void Press() = 0;
};

class CalendarAccessible;

// What the calendar's own parts share: they live in the calendar's interface and go with it.
class CalendarPart : public QAccessibleInterface, public PressAction {
public:
  explicit CalendarPart(CalendarAccessible& table) : table_(table) {}

  // Parts have no QObject of their own: the toolkit reaches them only through the ids that
  // CalendarAccessible::Part registers.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  // Names come from the calendar and its locale, so a set text is dropped.
  void setText(QAccessible::Text, const QString&) override {}
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  // No state by default; DayPart gives its cells selectable, selected and invisible.
  QAccessible::State state() const override { return {}; }
  // Gives the press action; MonthPart overrides this to offer none.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

protected:
  MonthCalendarWidget* Calendar() const;
  // The interface that registered this part; its destructor forgets every part it registered.
  CalendarAccessible& table_;
};

// A month arrow of the title bar.
class ArrowPart final : public CalendarPart {
public:
  ArrowPart(CalendarAccessible& table, bool previous) : CalendarPart(table), previous_(previous) {}
  // The widget can be gone while the part is still registered; every method checks Calendar()
  // before using it.
  bool isValid() const override { return Calendar() != nullptr; }
  QAccessibleInterface* parent() const override;
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || Calendar() == nullptr) return {};
    // Looked up on each call, so a change of the widget's locale is heard at once.
    const CalendarWords words = CalendarWordsFor(Calendar()->locale());
    return previous_ ? words.previousMonth : words.nextMonth;
  }
  QRect rect() const override {
    if (Calendar() == nullptr) return {};
    // The previous arrow sits in the first grid's title, the next arrow in the title of the last
    // grid of the top row.
    return OnScreen(*Calendar(), previous_ ? Calendar()->previousArrowRect() : Calendar()->nextArrowRect());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }

private:
  void Press() override {
    if (Calendar() == nullptr) return;
    if (previous_) {
      Calendar()->showPreviousMonth();
    } else {
      Calendar()->showNextMonth();
    }
  }
  bool previous_;
};

// The line under the grids that names today.
class TodayLinePart final : public CalendarPart {
public:
  using CalendarPart::CalendarPart;
  bool isValid() const override { return Calendar() != nullptr; }
  QAccessibleInterface* parent() const override;
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || Calendar() == nullptr) return {};
    return MonthCalendarWidget::todayText(Calendar()->today(), Calendar()->locale());
  }
  QRect rect() const override {
    return Calendar() == nullptr ? QRect() : OnScreen(*Calendar(), Calendar()->todayLineRect());
  }
  // A link, as it reads like one: pressing it jumps to today.
  QAccessible::Role role() const override { return QAccessible::Link; }

private:
  void Press() override {
    // Shows today's month and selects today.
    if (Calendar() != nullptr) Calendar()->showToday();
  }
};

// One month grid, by its place among the grids; its name follows the month it shows.
class MonthPart final : public CalendarPart {
public:
  MonthPart(CalendarAccessible& table, int month) : CalendarPart(table), month_(month) {}
  // A grid is known by its place, so it turns invalid when a smaller window shows fewer grids,
  // until Refresh forgets it.
  bool isValid() const override { return Calendar() != nullptr && month_ < Calendar()->visibleMonthCount(); }
  QAccessibleInterface* parent() const override;
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || !isValid()) return {};
    // Named after the month now at this place, so scrolling renames the grid without changing its
    // id.
    return MonthTitle(Calendar()->shownMonth(month_), Calendar()->locale());
  }
  QRect rect() const override { return isValid() ? OnScreen(*Calendar(), Calendar()->monthRect(month_)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Grouping; }
  // Grids take no action, so the press interface inherited from CalendarPart is withheld.
  void* interface_cast(QAccessible::InterfaceType) override { return nullptr; }

  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* child(int index) const override;
  // Counted afresh on each call from the cells drawn now.
  int childCount() const override { return static_cast<int>(Dates().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override;

private:
  void Press() override {}
  // The days drawn in this grid, greyed ones included, in reading order.
  std::vector<QDate> Dates() const {
    // dateInGrid gives an invalid date for a cell left empty. Greyed days of a neighbouring month
    // appear only in the first and last grids. With three grids, the middle one has as many
    // children as its month has days.
    std::vector<QDate> dates;
    if (!isValid()) return dates;
    for (int index = 0; index < kCells; ++index) {
      const QDate date = Calendar()->dateInGrid(month_, index);
      if (date.isValid()) dates.push_back(date);
    }
    return dates;
  }
  int month_;
};

// One day drawn in a grid. Today is told by the description (the language's "Today"): no state
// of the platform means "today", and "checked" would be read out as a check box's.
class DayPart final : public CalendarPart, public QAccessibleTableCellInterface {
public:
  // A day is known by its date, not its cell, so after a scroll it becomes invisible until Refresh
  // forgets it.
  DayPart(CalendarAccessible& table, QDate date) : CalendarPart(table), date_(date) {}
  QDate Date() const { return date_; }
  // A negative month from gridCellOf means the date is not drawn in any grid.
  bool isValid() const override { return Calendar() != nullptr && Calendar()->gridCellOf(date_).month >= 0; }
  QAccessibleInterface* parent() const override;
  QString text(QAccessible::Text kind) const override {
    if (Calendar() == nullptr) return {};
    if (kind == QAccessible::Name) return FullDateName(date_, Calendar()->locale());
    // Compared on every call, so after midnight the word moves to the new day's cell without
    // remaking any part.
    if (kind == QAccessible::Description && date_ == Calendar()->today()) {
      return CalendarWordsFor(Calendar()->locale()).today;
    }
    return {};
  }
  QRect rect() const override {
    return Calendar() == nullptr ? QRect() : OnScreen(*Calendar(), Calendar()->dateRect(date_));
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.selected = isSelected();
    // A day scrolled out of view stays registered until Refresh, and reads as invisible meanwhile.
    state.invisible = !isValid();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    return CalendarPart::interface_cast(type);
  }

  // ---- QAccessibleTableCellInterface: the place on the screen's grid of weeks --------------------
  bool isSelected() const override { return Calendar() != nullptr && Calendar()->selectedDate() == date_; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override {
    const MonthCalendarWidget::GridCell cell = Where();
    // The screen column: the grid's column among the grids times seven, plus the weekday column.
    // With three grids side by side, grid 4 is in grid column 1; cell index 10 is in weekday
    // column 3, giving column 1*7+3 = 10.
    return cell.month < 0 ? -1 : cell.month % Calendar()->gridColumns() * kDays + cell.index % kDays;
  }
  int rowIndex() const override {
    const MonthCalendarWidget::GridCell cell = Where();
    // The screen row: the grid's row among the grids times kWeeks, plus the week. With three grids
    // per row, grid 4 and cell index 10 give row 1*kWeeks + 1.
    return cell.month < 0 ? -1
                          : cell.month / Calendar()->gridColumns() * MonthCalendarWidget::kWeeks + cell.index / kDays;
  }
  // One day fills exactly one cell of the table.
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override;

private:
  MonthCalendarWidget::GridCell Where() const {
    return Calendar() == nullptr ? MonthCalendarWidget::GridCell{} : Calendar()->gridCellOf(date_);
  }
  void Press() override {
    // Selecting a greyed day also scrolls one month towards it, as a click does.
    if (Calendar() != nullptr) Calendar()->selectShownDate(date_);
  }
  QDate date_;
};

// The calendar itself. Its parts are made on first use and kept, registered with the toolkit,
// until the months shown change: then the days and the grids no longer shown are let go (their
// ids die with them), as a view lets its cells go on a reset of its model. The grids are known by
// their place, so a grid still shown keeps its id and only its name changes.
class CalendarAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
  // The lambda's context is changes_, so the connection ends with this interface even while the
  // widget lives on.
  explicit CalendarAccessible(MonthCalendarWidget* calendar) : QAccessibleWidget(calendar, QAccessible::Table) {
    // Let go at once rather than at the next question, so that no part outlives what it stood for.
    QObject::connect(calendar, &MonthCalendarWidget::shownMonthsChanged, &changes_, [this] { Refresh(); });
  }
  // Every registered part is deleted here, so no id outlives the table_ reference its part holds.
  ~CalendarAccessible() override {
    Forget(previousId_);
    Forget(nextId_);
    Forget(todayId_);
    ForgetShownParts();
  }
  // A copy would share the same ids and delete each part twice.
  CalendarAccessible(const CalendarAccessible&) = delete;
  CalendarAccessible& operator=(const CalendarAccessible&) = delete;

  // The factory makes this interface only for a MonthCalendarWidget.
  MonthCalendarWidget* Calendar() const { return static_cast<MonthCalendarWidget*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    const QString text = QAccessibleWidget::text(kind);
    // An accessible name set on the widget wins; the language's word is used only when it is
    // empty.
    if (kind != QAccessible::Name || !text.isEmpty() || Calendar() == nullptr) return text;
    return CalendarWordsFor(Calendar()->locale()).calendar;
  }

  // Children: the two arrows, each month shown, the today line.
  int childCount() const override { return Calendar() == nullptr ? 0 : Calendar()->visibleMonthCount() + 3; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Parts made for earlier months go before any part is handed out.
    Refresh();
    if (index == 0) return Part<ArrowPart>(previousId_, true);
    if (index == 1) return Part<ArrowPart>(nextId_, false);
    if (index == childCount() - 1) return Part<TodayLinePart>(todayId_);
    return Month(index - 2);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    Refresh();
    for (int i = 0; i < childCount(); ++i) {
      // Compared by pointer. child() makes a part that does not exist yet, so the answer matches
      // what child() later returns.
      if (this->child(i) == child) return i;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (Calendar() == nullptr) return nullptr;
    Refresh();
    const QPoint pos = Calendar()->mapFromGlobal(QPoint(x, y));
    // The arrows lie inside the top row's month titles, so they are tested before the grids;
    // otherwise a hit would name the grid.
    if (Calendar()->previousArrowRect().contains(pos)) return child(0);
    if (Calendar()->nextArrowRect().contains(pos)) return child(1);
    if (Calendar()->todayLineRect().contains(pos)) return child(childCount() - 1);
    for (int month = 0; month < Calendar()->visibleMonthCount(); ++month) {
      if (Calendar()->monthRect(month).contains(pos)) return Month(month);
    }
    // The margins and the gaps between grids belong to no part.
    return nullptr;
  }

  // The parts by what they show, for the parts themselves: made if need be, never let go here, as
  // a part may be asking for its own parent.
  QAccessibleInterface* Month(int month) const {
    if (Calendar() == nullptr || month < 0 || month >= Calendar()->visibleMonthCount()) return nullptr;
    // A zero id means the part is not made yet; Part registers it on first use.
    if (monthIds_.size() <= static_cast<size_t>(month)) monthIds_.resize(static_cast<size_t>(month) + 1, 0);
    return Part<MonthPart>(monthIds_[static_cast<size_t>(month)], month);
  }
  QAccessibleInterface* Day(QDate date) const {
    if (Calendar() == nullptr || Calendar()->gridCellOf(date).month < 0) return nullptr;
    // Keyed by Julian day; operator[] adds a zero id for a date not seen yet, and Part then makes
    // that cell.
    return Part<DayPart>(dayIds_[date.toJulianDay()], date);
  }

  // ---- QAccessibleTableInterface: the weeks as the screen shows them -----------------------------
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (Calendar() == nullptr || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    Refresh();
    // The inverse of columnIndex and rowIndex. With two grids per row, row kWeeks+2 and column 9
    // give grid 1*2+1 = 3 and cell index 2*7+2 = 16.
    const int month = row / MonthCalendarWidget::kWeeks * Calendar()->gridColumns() + column / kDays;
    // An empty cell gives an invalid date, for which Day finds no drawn cell and returns null.
    return Day(Calendar()->dateInGrid(month, row % MonthCalendarWidget::kWeeks * kDays + column % kDays));
  }
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QString columnDescription(int column) const override {
    if (Calendar() == nullptr || column < 0) return {};
    // Every grid repeats the weekdays, so column 10 is described as the weekday of column 3.
    return Calendar()->locale().dayName(Calendar()->weekdayOfColumn(column % kDays), QLocale::LongFormat);
  }
  QString rowDescription(int) const override { return {}; }
  int columnCount() const override { return Calendar() == nullptr ? 0 : Calendar()->gridColumns() * kDays; }
  int rowCount() const override {
    return Calendar() == nullptr ? 0 : Calendar()->gridRows() * MonthCalendarWidget::kWeeks;
  }
  // Zero or one, since one day at most is selected.
  int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override {
    Refresh();
    // A selected date scrolled out of view gives no selected cell.
    QAccessibleInterface* day = Calendar() == nullptr ? nullptr : Day(Calendar()->selectedDate());
    return day == nullptr ? QList<QAccessibleInterface*>() : QList<QAccessibleInterface*>{day};
  }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  // One day is selected at a time, never a whole week or weekday.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  // A reset of the table forgets the parts of months no longer shown.
  void modelChange(QAccessibleTableModelChangeEvent*) override { Refresh(); }

private:
  // What the parts were made for; when any of it changes, the days and grids are made anew.
  struct Shown {
    QDate firstMonth;
    int columns = 0;
    int rows = 0;
    Qt::DayOfWeek firstDay = Qt::Monday;
    bool operator==(const Shown&) const = default;
  };

  template <typename PartType, typename... Args>
  QAccessibleInterface* Part(QAccessible::Id& id, Args... args) const {
    if (id == 0) {
      // The toolkit takes the new part and hands back its id. The const_cast is there because
      // parts are made from const queries.
      id = QAccessible::registerAccessibleInterface(new PartType(const_cast<CalendarAccessible&>(*this), args...));
    }
    return QAccessible::accessibleInterface(id);
  }
  static void Forget(QAccessible::Id& id) {
    // Deletes the registered part; the zeroed id lets Part make it anew later.
    if (id != 0) QAccessible::deleteAccessibleInterface(id);
    id = 0;
  }
  // All the days, and the grids from the first one no longer shown.
  void ForgetShownParts(size_t monthsKept = 0) const {
    // Grids are known by their place, so grids 0 to monthsKept-1 keep their ids. Going from four
    // grids to two forgets grids 2 and 3 and shrinks the list to two. Days are all forgotten,
    // because any scroll or new arrangement moves their cells.
    for (size_t month = monthsKept; month < monthIds_.size(); ++month) Forget(monthIds_[month]);
    // The min keeps a list shorter than monthsKept from being lengthened.
    monthIds_.resize(std::min(monthsKept, monthIds_.size()));
    for (auto& [day, id] : dayIds_) Forget(id);
    dayIds_.clear();
  }
  // Called first by every question to the calendar's own interface.
  void Refresh() const {
    if (Calendar() == nullptr) return;
    const Shown now{Calendar()->firstVisibleMonth(), Calendar()->gridColumns(), Calendar()->gridRows(),
                    Calendar()->weekdayOfColumn(0)};
    if (now == shown_) return;
    // The grids still shown keep their ids, and only their names change.
    ForgetShownParts(static_cast<size_t>(Calendar()->visibleMonthCount()));
    shown_ = now;
  }

  mutable QAccessible::Id previousId_ = 0;
  mutable QAccessible::Id nextId_ = 0;
  mutable QAccessible::Id todayId_ = 0;
  mutable std::vector<QAccessible::Id> monthIds_;
  mutable std::map<qint64, QAccessible::Id> dayIds_;
  mutable Shown shown_;
  // Destroyed with the interface, which disconnects the lambda the constructor connected to it.
  QObject changes_;  // the context of the connection above, gone with the interface
};

MonthCalendarWidget* CalendarPart::Calendar() const { return table_.Calendar(); }
QWindow* CalendarPart::window() const { return table_.window(); }
QAccessibleInterface* ArrowPart::parent() const { return &table_; }
QAccessibleInterface* TodayLinePart::parent() const { return &table_; }
QAccessibleInterface* MonthPart::parent() const { return &table_; }
// A day belongs to the grid it is drawn in; a greyed day belongs to the first or the last grid. It
// has no parent once it is not drawn.
QAccessibleInterface* DayPart::parent() const {
  const MonthCalendarWidget::GridCell cell = Where();
  return cell.month < 0 ? nullptr : table_.Month(cell.month);
}
QAccessibleInterface* DayPart::table() const { return &table_; }

QAccessibleInterface* MonthPart::child(int index) const {
  const std::vector<QDate> dates = Dates();
  // The index counts only drawn days, the same list childCount counts.
  return index < 0 || static_cast<size_t>(index) >= dates.size() ? nullptr
                                                                 : table_.Day(dates[static_cast<size_t>(index)]);
}

int MonthPart::indexOfChild(const QAccessibleInterface* child) const {
  // Only a day can be a grid's child.
  const auto* day = dynamic_cast<const DayPart*>(child);
  if (day == nullptr) return -1;
  const std::vector<QDate> dates = Dates();
  for (size_t i = 0; i < dates.size(); ++i) {
    if (dates[i] == day->Date()) return static_cast<int>(i);
  }
  return -1;
}

QAccessibleInterface* MonthPart::childAt(int x, int y) const {
  if (!isValid()) return nullptr;
  const QDate date = Calendar()->dateAt(Calendar()->mapFromGlobal(QPoint(x, y)));
  // A point over another grid or over an empty cell gives no child.
  return Calendar()->gridCellOf(date).month == month_ ? table_.Day(date) : nullptr;
}

QAccessibleInterface* CalendarAccessibleFactory(const QString& /*className*/, QObject* object) {
  // Any other object gets nullptr, leaving it to the toolkit's other factories.
  if (auto* calendar = qobject_cast<MonthCalendarWidget*>(object)) return new CalendarAccessible(calendar);
  return nullptr;
}

// The cell of a drawn day, through the table as any tool would find it.
QAccessibleInterface* DayCell(MonthCalendarWidget& calendar, QDate date) {
  const MonthCalendarWidget::GridCell cell = calendar.gridCellOf(date);
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&calendar);
  if (cell.month < 0 || table == nullptr || table->tableInterface() == nullptr) return nullptr;
  const int row = cell.month / calendar.gridColumns() * MonthCalendarWidget::kWeeks + cell.index / kDays;
  const int column = cell.month % calendar.gridColumns() * kDays + cell.index % kDays;
  return table->tableInterface()->cellAt(row, column);
}

}  // namespace

void AnnounceCalendarChanges(MonthCalendarWidget& calendar, bool (*listening)(), CalendarAnnouncement announce) {
  if (listening == nullptr) listening = &QAccessible::isActive;
  if (announce == nullptr) announce = &QAccessible::updateAccessibility;
  // Connected with the widget as context, so the lambdas are dropped with it.
  QObject::connect(&calendar, &MonthCalendarWidget::shownMonthsChanged, &calendar, [&calendar, listening, announce] {
    if (!listening()) return;
    // The reset comes first, then a name change for each grid: they keep their ids while showing
    // other months.
    QAccessibleTableModelChangeEvent reset(&calendar, QAccessibleTableModelChangeEvent::ModelReset);
    announce(&reset);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&calendar);
    // Only children 2 to childCount()-2, the grids; three grids give i = 2, 3 and 4.
    for (int i = 2; table != nullptr && i < table->childCount() - 1; ++i) {
      QAccessibleEvent renamed(table->child(i), QAccessible::NameChanged);
      announce(&renamed);
    }
  });
  QObject::connect(&calendar, &MonthCalendarWidget::selectedDateChanged, &calendar,
                   [&calendar, listening, announce, previous = calendar.selectedDate()](QDate date) mutable {
                     const QDate before = previous;
                     previous = date;
                     if (!listening()) return;
                     QAccessible::State selected;
                     selected.selected = true;
                     // The old cell is told only while it is still drawn; DayCell returns null
                     // otherwise.
                     if (before != date) {
                       if (QAccessibleInterface* old = DayCell(calendar, before)) {
                         QAccessibleStateChangeEvent unselected(old, selected);
                         announce(&unselected);
                       }
                     }
                     QAccessibleInterface* cell = DayCell(calendar, date);
                     if (cell == nullptr) return;
                     // The event marks the selected flag as changed; a tool reads the new value
                     // from the cell's state.
                     QAccessibleStateChangeEvent changed(cell, selected);
                     announce(&changed);
                     // The selection event lets a screen reader read the newly selected day.
                     QAccessibleEvent selection(cell, QAccessible::Selection);
                     announce(&selection);
                   });
  QObject::connect(&calendar, &MonthCalendarWidget::todayChanged, &calendar, [&calendar, listening, announce] {
    if (!listening()) return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&calendar);
    // The today line is the last child; its name carries today's date.
    if (table != nullptr && table->childCount() > 0) {
      QAccessibleEvent renamed(table->child(table->childCount() - 1), QAccessible::NameChanged);
      announce(&renamed);
    }
    // The new today's cell changes description to the language's "Today".
    if (QAccessibleInterface* cell = DayCell(calendar, calendar.today())) {
      QAccessibleEvent described(cell, QAccessible::DescriptionChanged);
      announce(&described);
    }
  });
}

void InstallMonthCalendarAccessibility() {
  // A function-local static runs its initializer once, even with several callers, so the factory
  // is installed a single time.
  static const bool installed = [] {
    QAccessible::installFactory(CalendarAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace noruteka::qt
