// The month calendar of the Qt backend: layout, painting and clicks of the month grids.
#include "ui/qt/calendar/month_calendar_widget.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPolygon>
#include <QResizeEvent>
#include <QTime>
#include <QTimer>

#include "ui/qt/calendar/calendar_dates.h"
#include "ui/qt/calendar/readable_colour.h"
#include "ui/qt/calendar/today_label.h"

namespace noruteka::qt {
namespace {

constexpr int kRows = MonthCalendarWidget::kWeeks;
constexpr int kCells = MonthCalendarWidget::kDaysPerWeek * kRows;
// The thin edge around everything; every other measure follows the font.
constexpr int kMargin = 2;
// The circle around today; no palette role carries it. A light red takes its place on a dark
// background, where the dark one would hardly show.
const QColor kTodayCircle(0xc0, 0x20, 0x20);
const QColor kTodayCircleOnDark(0xff, 0x80, 0x80);
// A line or mark reads from this contrast with its background on; text wants 4.5.
constexpr double kMarkContrast = 3.0;

QColor TodayCircleColour(const QPalette& palette) {
  return ReadableOn(palette.color(QPalette::Base), kTodayCircle, kTodayCircleOnDark, kMarkContrast);
}

// Months counted from a fixed point, stepping over the missing year 0 of the proleptic calendar.
qint64 MonthNumber(QDate date) {
  const qint64 year = date.year() < 0 ? date.year() + 1 : date.year();
  return year * 12 + date.month() - 1;
}

QDate FirstOfMonth(QDate date) { return QDate(date.year(), date.month(), 1); }

QFont TitleFont(const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  return bold;
}

// The weekday drawn in a column (0..6) of a grid whose weeks start on firstDay.
Qt::DayOfWeek WeekdayOfColumn(Qt::DayOfWeek firstDay, int column) {
  const int days = MonthCalendarWidget::kDaysPerWeek;
  return static_cast<Qt::DayOfWeek>((static_cast<int>(firstDay) - 1 + column) % days + 1);
}

// The names of the weekdays in a grid's columns, from firstDay on.
QStringList WeekdayNames(const QLocale& locale, Qt::DayOfWeek firstDay, QLocale::FormatType format) {
  QStringList names;
  for (int column = 0; column < MonthCalendarWidget::kDaysPerWeek; ++column) {
    names.push_back(locale.standaloneDayName(WeekdayOfColumn(firstDay, column), format));
  }
  return names;
}

int WidestText(const QFontMetrics& fm, const QStringList& texts) {
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, fm.horizontalAdvance(text));
  return widest;
}

}  // namespace

MonthCalendarWidget::MonthCalendarWidget(QWidget* parent)
    : QWidget(parent), clock_(&QDateTime::currentDateTime), midnightTimer_(new QTimer(this)) {
  // Clicks select days but never move the keyboard focus away from the memo or the buttons.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  const QDate now = clock_().date();
  selected_ = now;
  firstMonth_ = FirstOfMonth(now);
  // A coarse timer may be late by a twentieth of its interval: over most of a day, more than an hour.
  midnightTimer_->setTimerType(Qt::PreciseTimer);
  midnightTimer_->setSingleShot(true);
  connect(midnightTimer_, &QTimer::timeout, this, [this] {
    update();
    armMidnightTimer();
    emit todayChanged();
  });
  armMidnightTimer();
}

MonthCalendarWidget::~MonthCalendarWidget() = default;

void MonthCalendarWidget::setSelectedDate(QDate date) {
  if (!date.isValid()) return;
  selected_ = date;
  const QDate first = FirstOfMonth(date);
  const bool moved = first != firstMonth_;
  firstMonth_ = first;
  update();
  // The months first: a listener then finds the new selection among the days shown.
  if (moved) emit shownMonthsChanged();
  emit selectedDateChanged(selected_);
}

void MonthCalendarWidget::selectShownDate(QDate date) {
  if (cellOf(date).month < 0) return;
  selected_ = date;
  // A greyed day lies just before the first or just after the last month shown.
  const qint64 month = MonthNumber(date) - MonthNumber(firstMonth_);
  if (month < 0) {
    scrollMonths(-1);
  } else if (month >= monthCount()) {
    scrollMonths(1);
  }
  update();
  emit selectedDateChanged(selected_);
}

int MonthCalendarWidget::gridColumns() const { return layout().columns; }

int MonthCalendarWidget::gridRows() const { return layout().rows; }

Qt::DayOfWeek MonthCalendarWidget::weekdayOfColumn(int column) const {
  return WeekdayOfColumn(layout().firstDayOfWeek, column);
}

QDate MonthCalendarWidget::dateInGrid(int month, int index) const {
  if (month < 0 || month >= monthCount() || index < 0 || index >= kCells) return {};
  const QDate start = monthStart(month);
  const QDate date = start.addDays(index - leadingDays(start));
  // A neighbouring month's days are drawn only before the first grid and after the last one.
  const Cell cell = cellOf(date);
  return cell.month == month && cell.index == index ? date : QDate();
}

int MonthCalendarWidget::visibleMonthCount() const { return monthCount(); }

QSize MonthCalendarWidget::monthSizeHint() const {
  const Layout& l = layout();
  return QSize(l.monthWidth + 2 * l.margin, l.monthHeight + l.todayHeight + 2 * l.margin);
}

QSize MonthCalendarWidget::sizeHint() const { return monthSizeHint(); }

QDate MonthCalendarWidget::today() const { return clock_().date(); }

void MonthCalendarWidget::setClock(Clock clock) {
  clock_ = std::move(clock);
  armMidnightTimer();
  update();
}

void MonthCalendarWidget::armMidnightTimer() {
  // Worked out afresh from the clock each time, so that a timer that fires a little early only sets
  // itself for the rest of the day, and a day of 23 or 25 hours is counted as the clock counts it.
  const QDateTime now = clock_();
  const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
  // At least a millisecond, and within what a timer's int can hold even for a clock gone wrong.
  midnightTimer_->start(static_cast<int>(std::clamp<qint64>(now.msecsTo(midnight), 1, 25 * 3600 * 1000)));
}

QString MonthCalendarWidget::todayText(QDate today, const QLocale& locale) {
  return TodayLabel(locale) + u' ' + locale.toString(today, QLocale::ShortFormat);
}

MonthCalendarWidget::Layout MonthCalendarWidget::computeLayout(QSize size, const QFont& font, const QLocale& locale) {
  const QFontMetrics fm(font);
  Layout l;
  l.margin = kMargin;
  l.gap = std::max(kMargin, fm.averageCharWidth());
  layOutDayGrid(l, fm, locale);
  layOutMonth(l, fm, QFontMetrics(TitleFont(font)), locale);
  arrangeMonths(l, size);
  return l;
}

void MonthCalendarWidget::layOutDayGrid(Layout& l, const QFontMetrics& fm, const QLocale& locale) {
  for (int day = 1; day <= 31; ++day) l.dayNumbers.push_back(locale.toString(day));
  const int digitWidth = WidestText(fm, l.dayNumbers);

  // Short weekday names when they are no wider than two day numbers, else the narrow ones.
  l.firstDayOfWeek = locale.firstDayOfWeek();
  const QStringList shortNames = WeekdayNames(locale, l.firstDayOfWeek, QLocale::ShortFormat);
  const bool useShort = WidestText(fm, shortNames) <= 2 * digitWidth;
  l.headings = useShort ? shortNames : WeekdayNames(locale, l.firstDayOfWeek, QLocale::NarrowFormat);

  // A day number gets one and a half average characters of air, split on both sides; a heading only
  // a thin edge.
  l.cellWidth = std::max(digitWidth + fm.averageCharWidth() * 3 / 2, WidestText(fm, l.headings) + 2 * kMargin);
  l.cellHeight = fm.height() + 2;
  l.headingHeight = fm.height() + 3;
}

void MonthCalendarWidget::layOutMonth(Layout& l, const QFontMetrics& fm, const QFontMetrics& titleFm,
                                      const QLocale& locale) {
  // The air around a month's grid, and above and below the today line.
  const int pad = std::max(1, fm.averageCharWidth() / 2);
  l.titleHeight = titleFm.height() + fm.height() / 2;

  // The widest title of a year decides, so that scrolling never changes the grid.
  int titleWidth = 0;
  for (int month = 1; month <= 12; ++month) {
    titleWidth = std::max(titleWidth, titleFm.horizontalAdvance(MonthTitle(QDate(2000, month, 1), locale)));
  }
  l.monthWidth = std::max(kDaysPerWeek * l.cellWidth, titleWidth + 2 * l.titleHeight) + 2 * pad;
  l.monthHeight = l.titleHeight + l.headingHeight + kRows * l.cellHeight + pad;
  l.todayHeight = fm.height() + 2 * pad;
}

void MonthCalendarWidget::arrangeMonths(Layout& l, QSize size) {
  const int freeWidth = size.width() - 2 * l.margin;
  const int freeHeight = size.height() - 2 * l.margin - l.todayHeight;
  l.columns = std::max(1, (freeWidth + l.gap) / (l.monthWidth + l.gap));
  l.rows = std::max(1, (freeHeight + l.gap) / (l.monthHeight + l.gap));

  // The block of months and the today line sit in the middle; when too small, at the top-left.
  const int blockWidth = l.columns * l.monthWidth + (l.columns - 1) * l.gap;
  const int blockHeight = l.rows * l.monthHeight + (l.rows - 1) * l.gap + l.todayHeight;
  l.origin = QPoint(std::max(l.margin, (size.width() - blockWidth) / 2),
                    std::max(l.margin, (size.height() - blockHeight) / 2));
}

const MonthCalendarWidget::Layout& MonthCalendarWidget::layout() const {
  // A hidden widget gets its resize event only when shown, so the size is checked here as well.
  if (!layoutValid_ || layoutSize_ != size()) {
    layout_ = computeLayout(size(), font(), locale());
    layoutSize_ = size();
    layoutValid_ = true;
  }
  return layout_;
}

void MonthCalendarWidget::relayout() {
  layoutValid_ = false;
  update();
}

QRect MonthCalendarWidget::monthRect(int month) const {
  const Layout& l = layout();
  const int column = month % l.columns;
  const int row = month / l.columns;
  return QRect(l.origin.x() + column * (l.monthWidth + l.gap), l.origin.y() + row * (l.monthHeight + l.gap),
               l.monthWidth, l.monthHeight);
}

QRect MonthCalendarWidget::cellRect(int month, int index) const {
  const Layout& l = layout();
  const QRect r = monthRect(month);
  const int gridLeft = r.x() + (r.width() - kDaysPerWeek * l.cellWidth) / 2;
  const int gridTop = r.y() + l.titleHeight + l.headingHeight;
  return QRect(gridLeft + (index % kDaysPerWeek) * l.cellWidth, gridTop + (index / kDaysPerWeek) * l.cellHeight,
               l.cellWidth, l.cellHeight);
}

QDate MonthCalendarWidget::monthStart(int month) const { return firstMonth_.addMonths(month); }

int MonthCalendarWidget::leadingDays(QDate start) const {
  return (start.dayOfWeek() - static_cast<int>(layout().firstDayOfWeek) + kDaysPerWeek) % kDaysPerWeek;
}

MonthCalendarWidget::Cell MonthCalendarWidget::cellOf(QDate date) const {
  if (!date.isValid() || !firstMonth_.isValid()) return {};
  const int count = monthCount();
  const qint64 month = MonthNumber(date) - MonthNumber(firstMonth_);
  if (month >= 0 && month < count) {
    return {static_cast<int>(month), leadingDays(monthStart(static_cast<int>(month))) + date.day() - 1};
  }
  if (month == -1) {
    // Greyed days of the month before, in the first grid's first row.
    const qint64 back = firstMonth_.toJulianDay() - date.toJulianDay();
    const int leading = leadingDays(firstMonth_);
    if (back <= leading) return {0, static_cast<int>(leading - back)};
  } else if (month == count) {
    // Greyed days of the month after, at the end of the last grid.
    const QDate last = monthStart(count - 1);
    const int index = leadingDays(last) + last.daysInMonth() + date.day() - 1;
    if (index < kCells) return {count - 1, index};
  }
  return {};
}

QRect MonthCalendarWidget::dateRect(QDate date) const {
  const Cell cell = cellOf(date);
  return cell.month < 0 ? QRect() : cellRect(cell.month, cell.index);
}

QDate MonthCalendarWidget::dateAt(QPoint pos) const {
  const int count = monthCount();
  for (int month = 0; month < count; ++month) {
    if (!monthRect(month).contains(pos)) continue;
    const QRect firstCell = cellRect(month, 0);
    const QRect grid(firstCell.topLeft(), QSize(firstCell.width() * kDaysPerWeek, firstCell.height() * kRows));
    if (!grid.contains(pos)) return {};
    const int index =
        (pos.y() - grid.y()) / firstCell.height() * kDaysPerWeek + (pos.x() - grid.x()) / firstCell.width();
    const QDate start = monthStart(month);
    const QDate date = start.addDays(index - leadingDays(start));
    const Cell cell = cellOf(date);
    return cell.month == month ? date : QDate();
  }
  return {};
}

QRect MonthCalendarWidget::previousArrowRect() const {
  const QRect r = monthRect(0);
  const int side = layout().titleHeight;
  return QRect(r.x(), r.y(), side, side);
}

QRect MonthCalendarWidget::todayLineRect() const {
  const Layout& l = layout();
  const int top = l.origin.y() + l.rows * l.monthHeight + (l.rows - 1) * l.gap;
  return QRect(l.origin.x(), top, l.columns * l.monthWidth + (l.columns - 1) * l.gap, l.todayHeight);
}

QRect MonthCalendarWidget::nextArrowRect() const {
  const QRect r = monthRect(layout().columns - 1);
  const int side = layout().titleHeight;
  return QRect(r.x() + r.width() - side, r.y(), side, side);
}

void MonthCalendarWidget::scrollMonths(int months) {
  const QDate moved = firstMonth_.addMonths(months);
  if (!moved.isValid()) return;
  firstMonth_ = moved;
  update();
  emit shownMonthsChanged();
}

void MonthCalendarWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The arrangement the grids had, as last worked out: layout() would already answer for the new size.
  const int columns = layout_.columns;
  const int rows = layout_.rows;
  relayout();
  if (gridColumns() != columns || gridRows() != rows) emit shownMonthsChanged();
}

void MonthCalendarWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange) {
    relayout();
    // Month titles, day names and perhaps the first day of the week are new.
    emit shownMonthsChanged();
  }
}

void MonthCalendarWidget::mousePressEvent(QMouseEvent* event) {
  // Kept here: a press handed on to the parent could give the focus to it.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  if (previousArrowRect().contains(pos)) {
    showPreviousMonth();
    return;
  }
  if (nextArrowRect().contains(pos)) {
    showNextMonth();
    return;
  }
  if (todayLineRect().contains(pos)) {
    showToday();
    return;
  }
  selectShownDate(dateAt(pos));
}

void MonthCalendarWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  const QDate now = today();
  const int count = monthCount();
  for (int month = 0; month < count; ++month) {
    if (monthRect(month).intersects(event->rect())) paintMonth(painter, month, now);
  }
  paintTodayLine(painter, now);
}

void MonthCalendarWidget::paintMonth(QPainter& painter, int month, QDate now) const {
  painter.fillRect(monthRect(month), palette().color(QPalette::Base));
  paintMonthTitle(painter, month);
  paintWeekdayHeadings(painter, month);
  paintDays(painter, month, now);
}

void MonthCalendarWidget::paintMonthTitle(QPainter& painter, int month) const {
  // Title bar, with the arrows in the first and in the last title of the top row, in the palette's
  // selection colours (white on blue in a light palette).
  const Layout& l = layout();
  const QRect r = monthRect(month);
  const QRect title(r.x(), r.y(), r.width(), l.titleHeight);
  painter.fillRect(title, palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.setFont(TitleFont(font()));
  painter.drawText(title, Qt::AlignCenter, MonthTitle(monthStart(month), locale()));
  if (month == 0) paintArrow(painter, previousArrowRect(), true);
  if (month == l.columns - 1) paintArrow(painter, nextArrowRect(), false);
}

void MonthCalendarWidget::paintWeekdayHeadings(QPainter& painter, int month) const {
  // Weekday headings in the selection colour, unless it hardly shows on the background (a dark
  // palette's selection colour often is dark as well), and the line under them.
  const Layout& l = layout();
  const QPalette& pal = palette();
  painter.setFont(font());
  painter.setPen(
      ReadableOn(pal.color(QPalette::Base), pal.color(QPalette::Highlight), pal.color(QPalette::Text), kMarkContrast));
  const QRect firstCell = cellRect(month, 0);
  const int headingTop = monthRect(month).y() + l.titleHeight;
  for (int i = 0; i < kDaysPerWeek; ++i) {
    const QRect heading(firstCell.x() + i * l.cellWidth, headingTop, l.cellWidth, l.headingHeight - 2);
    painter.drawText(heading, Qt::AlignCenter, l.headings[i]);
  }
  painter.setPen(pal.color(QPalette::Text));
  const int lineY = firstCell.y() - 2;
  painter.drawLine(firstCell.x() + 2, lineY, firstCell.x() + kDaysPerWeek * l.cellWidth - 3, lineY);
}

void MonthCalendarWidget::paintDays(QPainter& painter, int month, QDate now) const {
  // A neighbouring month's days only before the first grid and after the last one, greyed.
  const Layout& l = layout();
  const QPalette& pal = palette();
  const QDate start = monthStart(month);
  for (int index = 0; index < kCells; ++index) {
    const QDate date = dateInGrid(month, index);
    if (!date.isValid()) continue;
    const bool inMonth = date.month() == start.month() && date.year() == start.year();
    const QRect cell = cellRect(month, index);
    QColor textColor = pal.color(inMonth ? QPalette::Text : QPalette::PlaceholderText);
    if (date == selected_) {
      painter.fillRect(cell.adjusted(1, 1, -1, -1), pal.color(QPalette::Highlight));
      textColor = pal.color(QPalette::HighlightedText);
    }
    if (date == now) paintTodayCircle(painter, cell);
    painter.setPen(textColor);
    painter.drawText(cell, Qt::AlignCenter, l.dayNumbers[date.day() - 1]);
  }
}

void MonthCalendarWidget::paintTodayCircle(QPainter& painter, QRect cell) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(TodayCircleColour(palette()), 1.2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5));
  painter.restore();
}

void MonthCalendarWidget::paintArrow(QPainter& painter, QRect square, bool pointsLeft) const {
  // A filled triangle half the square high, in the title's text colour.
  const int half = std::max(2, square.height() / 4);
  const QPoint c = square.center();
  QPolygon triangle;
  if (pointsLeft) {
    triangle << QPoint(c.x() - half / 2, c.y()) << QPoint(c.x() + half / 2 + 1, c.y() - half)
             << QPoint(c.x() + half / 2 + 1, c.y() + half);
  } else {
    triangle << QPoint(c.x() + half / 2 + 1, c.y()) << QPoint(c.x() - half / 2, c.y() - half)
             << QPoint(c.x() - half / 2, c.y() + half);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::HighlightedText));
  painter.drawPolygon(triangle);
  painter.restore();
}

void MonthCalendarWidget::paintTodayLine(QPainter& painter, QDate now) const {
  const Layout& l = layout();
  const QRect line = todayLineRect();
  // A small copy of the circle, then the date in the locale's short form.
  const QRect mark(line.x() + l.gap, line.y() + (line.height() - l.cellHeight) / 2, l.cellWidth, l.cellHeight);
  paintTodayCircle(painter, mark);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  const QRect text(mark.right() + 1 + l.gap, line.y(), line.right() - mark.right() - l.gap, line.height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, todayText(now, locale()));
}

}  // namespace noruteka::qt
