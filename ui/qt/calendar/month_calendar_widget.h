// The month calendar of the Qt backend: a painted month grid that never takes the keyboard focus.
#pragma once

#include <functional>

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QEvent;
class QFont;
class QFontMetrics;
class QLocale;
class QMouseEvent;
class QPainter;
class QPaintEvent;
class QResizeEvent;
class QTimer;

namespace noruteka::qt {

// Shows as many whole month grids side by side, and in rows when the height allows, as fit in its area,
// never fewer than one: when the area is smaller than one month needs, that month is drawn at its own size
// and cut off, because the widget puts no minimum size on the window (monthSizeHint() tells the owner the
// size). Each month has a title, weekday headings from the locale's first day of the week and six rows of
// days; the days of the neighbouring months are greyed before the first and after the last month shown.
// Today is circled and a line under the grids names it; both move on by themselves at local midnight. A left
// click selects a day (a greyed day too, scrolling it into view), on the title arrows moves the shown months
// by one month, and on the today line shows today's month and selects today; the public actions below do the
// same for an assistive tool. The program writes the selected date and never reads it back; the signals are
// there so that a screen reader hears what changed.
class MonthCalendarWidget final : public QWidget {
  Q_OBJECT

public:
  explicit MonthCalendarWidget(QWidget* parent = nullptr);
  MonthCalendarWidget(const MonthCalendarWidget&) = delete;
  MonthCalendarWidget& operator=(const MonthCalendarWidget&) = delete;
  ~MonthCalendarWidget() override;

  // Selects the date and scrolls so that its month is the first one shown. An invalid date is ignored.
  void setSelectedDate(QDate date);
  QDate selectedDate() const { return selected_; }

  // The first day of the first month shown.
  QDate firstVisibleMonth() const { return firstMonth_; }
  // How many whole months the current size shows (at least one).
  int visibleMonthCount() const;
  // The size one month needs, with the today line and the thin outer margin.
  QSize monthSizeHint() const;
  QSize sizeHint() const override;

  // What a click does: selectShownDate() selects a day drawn in the grids (a greyed one scrolls into view;
  // a date not drawn is ignored), the arrows move the months shown by one, showToday() is the today line.
  void selectShownDate(QDate date);
  void showPreviousMonth() { scrollMonths(-1); }
  void showNextMonth() { scrollMonths(1); }
  void showToday() { setSelectedDate(today()); }

  // The day the clock says it is, read at every paint.
  QDate today() const;
  // Where the local date and time come from: the system clock unless replaced (tests replace it to fix
  // today, and so that midnight comes without waiting). Replacing it sets the midnight timer again by the
  // new clock.
  using Clock = std::function<QDateTime()>;
  void setClock(Clock clock);

  // Geometry of what is drawn, in widget coordinates. dateRect() is empty for a date that is not shown;
  // dateAt() is invalid where no day is drawn (blank cells, titles, headings, the today line).
  QRect dateRect(QDate date) const;
  QDate dateAt(QPoint pos) const;
  QRect previousArrowRect() const;
  QRect nextArrowRect() const;
  QRect todayLineRect() const;

  // The grids as a table: gridColumns() x gridRows() months, in reading order from month 0 at the top-left,
  // each of six rows of seven days. dateInGrid() is the date drawn at a cell (0..41, row by row) of a month,
  // invalid for a blank cell; gridCellOf() is where a drawn date sits, month -1 when it is not drawn.
  struct GridCell {
    int month = -1;
    int index = 0;
  };
  static constexpr int kDaysPerWeek = 7;
  static constexpr int kWeeks = 6;
  int gridColumns() const;
  int gridRows() const;
  QDate shownMonth(int month) const { return monthStart(month); }
  QDate dateInGrid(int month, int index) const;
  GridCell gridCellOf(QDate date) const { return cellOf(date); }
  QRect monthRect(int month) const;
  // The weekday shown in a column of a grid (0..6), from the locale's first day of the week.
  Qt::DayOfWeek weekdayOfColumn(int column) const;

  // The today line's text in the locale's language ("Today: 12/15/26", "今日: 2026/12/15").
  static QString todayText(QDate today, const QLocale& locale);
  // Month titles and day names: MonthTitle and FullDateName (ui/qt/calendar/calendar_dates.h).

signals:
  // A day was selected, by a click or by the owner, even the one already selected.
  void selectedDateChanged(QDate date);
  // Other months are shown, or as many months as before in a new arrangement or locale.
  void shownMonthsChanged();
  // Local midnight passed: today's mark and line moved on.
  void todayChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  // Everything that depends on the size, the font and the locale, worked out once by computeLayout().
  struct Layout {
    int margin = 0;     // thin edge around everything
    int gap = 0;        // space between two month grids
    int cellWidth = 0;  // one day
    int cellHeight = 0;
    int titleHeight = 0;    // month title bar, also the size of an arrow's square
    int headingHeight = 0;  // weekday names and the line under them
    int monthWidth = 0;
    int monthHeight = 0;  // title, headings and six rows of days
    int todayHeight = 0;  // the line with today's date under the grids
    int columns = 1;
    int rows = 1;
    QPoint origin;           // top-left corner of the first month
    QStringList headings;    // weekday names, starting at the first day of the week
    QStringList dayNumbers;  // "1" to "31" in the locale's digits
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;
  };

  using Cell = GridCell;

  static Layout computeLayout(QSize size, const QFont& font, const QLocale& locale);
  // The steps of computeLayout(), in its order, each filling in its part from what the ones before found:
  // the cells and weekday headings of one grid; the month's title bar, size and the today line's height;
  // how many months the size takes and where the first one sits.
  static void layOutDayGrid(Layout& l, const QFontMetrics& fm, const QLocale& locale);
  static void layOutMonth(Layout& l, const QFontMetrics& fm, const QFontMetrics& titleFm, const QLocale& locale);
  static void arrangeMonths(Layout& l, QSize size);
  const Layout& layout() const;
  void relayout();
  int monthCount() const { return layout().columns * layout().rows; }
  QRect cellRect(int month, int index) const;
  QDate monthStart(int month) const;
  int leadingDays(QDate monthStart) const;
  Cell cellOf(QDate date) const;
  void scrollMonths(int months);
  // A month's background, then its title bar with the arrows, the weekday headings and the days.
  void paintMonth(QPainter& painter, int month, QDate today) const;
  void paintMonthTitle(QPainter& painter, int month) const;
  void paintWeekdayHeadings(QPainter& painter, int month) const;
  void paintDays(QPainter& painter, int month, QDate today) const;
  // The circle around today, in a day's cell and on the today line.
  void paintTodayCircle(QPainter& painter, QRect cell) const;
  void paintArrow(QPainter& painter, QRect square, bool pointsLeft) const;
  void paintTodayLine(QPainter& painter, QDate today) const;
  void armMidnightTimer();

  QDate selected_;
  QDate firstMonth_;
  Clock clock_;
  // A child of the widget: repaints today's mark and line at the next local midnight, then sets itself again.
  QTimer* midnightTimer_;
  // Worked out again on the first use after a change of size, font or locale.
  mutable Layout layout_;
  mutable QSize layoutSize_;
  mutable bool layoutValid_ = false;
};

}  // namespace noruteka::qt
