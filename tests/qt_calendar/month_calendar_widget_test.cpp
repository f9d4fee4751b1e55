// Tests of the month calendar widget: how many months fit, clicks, arrows, focus, locale, midnight and what is drawn.
#include "ui/qt/calendar/month_calendar_widget.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include "tests/qt_calendar/qt_environment.h"
#include "tests/qt_calendar/stopped_clock.h"

namespace noruteka {
namespace {

using namespace qt;  // the calendar and its words live in the Qt backend

[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The 11-pixel Tahoma the window gives the calendar, or a sans face at that height.
QFont CalendarFont() {
  QFont font;
  static const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
  static const int boldId = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
  static_cast<void>(boldId);
  if (id >= 0) font.setFamilies(QFontDatabase::applicationFontFamilies(id));
  font.setPixelSize(11);
  return font;
}

class MonthCalendarTest : public ::testing::Test {
protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // A calendar at the designed 602 x 166 area, today and the selection on 15 December 2026.
  static std::unique_ptr<MonthCalendarWidget> MakeCalendar(QWidget* parent = nullptr, QSize size = {602, 166}) {
    auto calendar = std::make_unique<MonthCalendarWidget>(parent);
    calendar->setFont(CalendarFont());
    calendar->resize(size);
    calendar->setClock(ClockStoppedOn(kToday));
    calendar->setSelectedDate(kToday);
    return calendar;
  }

  static void Click(QWidget* widget, QPoint pos) { QTest::mouseClick(widget, Qt::LeftButton, {}, pos); }

  static inline const QDate kToday{2026, 12, 15};
};

TEST_F(MonthCalendarTest, ShowsAsManyWholeMonthsAsFitAndNeverFewerThanOne) {
  const auto reference = MakeCalendar();
  const QSize one = reference->monthSizeHint();
  const QSize cell = reference->dateRect(kToday).size();
  ASSERT_GT(one.width(), 0);
  ASSERT_GT(one.height(), 0);
  struct Case {
    const char* name;
    QSize size;
    int months;
  };
  const std::vector<Case> cases = {
      {"empty", {0, 0}, 1},
      {"smaller than one month", {one.width() * 3 / 4, one.height() / 2}, 1},
      {"exactly one month", one, 1},
      {"one and three quarters wide", {one.width() * 7 / 4, one.height()}, 1},
      {"two and a quarter wide", {one.width() * 9 / 4, one.height()}, 2},
      {"three and a quarter wide", {one.width() * 13 / 4, one.height()}, 3},
      {"one wide, one and three quarters high", {one.width(), one.height() * 7 / 4}, 1},
      {"two and a quarter each way", {one.width() * 9 / 4, one.height() * 9 / 4}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto calendar = MakeCalendar(nullptr, c.size);
    EXPECT_EQ(calendar->visibleMonthCount(), c.months);
    EXPECT_EQ(calendar->minimumSize(), QSize(0, 0));
    // However small the area, the month keeps its size and starts at the top-left, cut off at the right.
    EXPECT_EQ(calendar->dateRect(kToday).size(), cell);
    EXPECT_GE(calendar->previousArrowRect().left(), 0);
    EXPECT_GE(calendar->previousArrowRect().top(), 0);
    if (c.size.width() < one.width()) continue;
    // Whole months: the last day of the last month and the right arrow lie inside the widget.
    const QDate last = calendar->firstVisibleMonth().addMonths(c.months - 1);
    EXPECT_TRUE(calendar->rect().contains(calendar->dateRect(QDate(last.year(), last.month(), last.daysInMonth()))));
    EXPECT_TRUE(calendar->rect().contains(calendar->nextArrowRect()));
  }
}

TEST_F(MonthCalendarTest, DesignedAreaShowsOneRowOfSeveralMonths) {
  auto calendar = MakeCalendar();
  const int months = calendar->visibleMonthCount();
  RecordProperty("months_at_602x166", months);
  EXPECT_GE(months, 2);
  EXPECT_LE(months, 4);
  EXPECT_LE(calendar->monthSizeHint().height(), 166);
  EXPECT_EQ(calendar->firstVisibleMonth(), QDate(2026, 12, 1));
}

TEST_F(MonthCalendarTest, LeftClickOnADaySelectsItAndScrollsForGreyedDays) {
  // en_US weeks start on Sunday; 1 December 2026 is a Tuesday, so 29 and 30 November lead the first grid.
  struct Case {
    const char* name;
    QDate clicked;
    int expectedFirstMonthShift;  // months the view moves
  };
  const std::vector<Case> cases = {
      {"a day of the first month", {2026, 12, 20}, 0},
      {"a day of the second month", {2027, 1, 9}, 0},
      {"a greyed day before the first month", {2026, 11, 30}, -1},
      {"a greyed day after the last month", {}, 1},  // filled in below: the 1st after the last month
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto calendar = MakeCalendar();
    const QDate first = calendar->firstVisibleMonth();
    const QDate clicked = c.clicked.isValid() ? c.clicked : first.addMonths(calendar->visibleMonthCount());
    const QRect cell = calendar->dateRect(clicked);
    ASSERT_FALSE(cell.isEmpty());
    Click(calendar.get(), cell.center());
    EXPECT_EQ(calendar->selectedDate(), clicked);
    EXPECT_EQ(calendar->firstVisibleMonth(), first.addMonths(c.expectedFirstMonthShift));
    EXPECT_FALSE(calendar->dateRect(clicked).isEmpty());
  }
}

TEST_F(MonthCalendarTest, ClicksOutsideTheDaysChangeNothing) {
  auto calendar = MakeCalendar();
  ASSERT_GE(calendar->visibleMonthCount(), 2);
  // 31 December 2026 ends the fifth row; the sixth row of December's grid stays blank because January
  // has its own grid, and the middle of a title is no arrow.
  const QRect lastDay = calendar->dateRect(QDate(2026, 12, 31));
  const QRect arrow = calendar->previousArrowRect();
  const std::vector<QPoint> points = {lastDay.center() + QPoint(0, lastDay.height()),
                                      QPoint(arrow.right() + arrow.width(), arrow.center().y())};
  for (const QPoint& point : points) {
    EXPECT_FALSE(calendar->dateAt(point).isValid());
    Click(calendar.get(), point);
    EXPECT_EQ(calendar->selectedDate(), kToday);
    EXPECT_EQ(calendar->firstVisibleMonth(), QDate(2026, 12, 1));
  }
  QTest::mouseClick(calendar.get(), Qt::RightButton, {}, calendar->dateRect(QDate(2026, 12, 20)).center());
  EXPECT_EQ(calendar->selectedDate(), kToday);
}

TEST_F(MonthCalendarTest, ArrowsMoveTheMonthsByOneAndKeepTheSelection) {
  struct Case {
    const char* name;
    int previousClicks;
    int nextClicks;
    QDate expectedFirst;
  };
  const std::vector<Case> cases = {
      {"back one", 1, 0, {2026, 11, 1}},       {"forward one, into the next year", 0, 1, {2027, 1, 1}},
      {"forward three", 0, 3, {2027, 3, 1}},   {"back across the year", 12, 0, {2025, 12, 1}},
      {"there and back", 2, 2, {2026, 12, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto calendar = MakeCalendar();
    for (int i = 0; i < c.previousClicks; ++i) Click(calendar.get(), calendar->previousArrowRect().center());
    for (int i = 0; i < c.nextClicks; ++i) Click(calendar.get(), calendar->nextArrowRect().center());
    EXPECT_EQ(calendar->firstVisibleMonth(), c.expectedFirst);
    EXPECT_EQ(calendar->selectedDate(), kToday);
  }
}

TEST_F(MonthCalendarTest, ClicksNeverTakeTheFocus) {
  QWidget window;
  window.resize(602, 220);
  auto* edit = new QLineEdit(&window);
  edit->setGeometry(0, 170, 200, 24);
  auto calendar = MakeCalendar(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());

  EXPECT_EQ(calendar->focusPolicy(), Qt::NoFocus);
  Click(calendar.get(), calendar->dateRect(QDate(2026, 12, 22)).center());
  Click(calendar.get(), calendar->nextArrowRect().center());
  Click(calendar.get(), QPoint(1, 1));
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 22));
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_FALSE(calendar->hasFocus());
}

TEST_F(MonthCalendarTest, WeeksStartOnTheLocalesFirstDay) {
  struct Case {
    QLocale locale;
    Qt::DayOfWeek firstDay;
  };
  const std::vector<Case> cases = {
      {QLocale(QLocale::English, QLocale::UnitedStates), Qt::Sunday},
      {QLocale(QLocale::German, QLocale::Germany), Qt::Monday},
      {QLocale(QLocale::Arabic, QLocale::Egypt), Qt::Saturday},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    QLocale::setDefault(c.locale);
    auto calendar = MakeCalendar();
    // Of seven days in a row, the one in the leftmost column is the week's first day, in every month shown.
    for (int month = 0; month < calendar->visibleMonthCount(); ++month) {
      const QDate start = calendar->firstVisibleMonth().addMonths(month).addDays(9);
      QDate leftmost = start;
      for (int i = 1; i < 7; ++i) {
        const QDate day = start.addDays(i);
        if (calendar->dateRect(day).left() < calendar->dateRect(leftmost).left()) leftmost = day;
      }
      EXPECT_EQ(leftmost.dayOfWeek(), c.firstDay);
    }
  }
}

bool AreaHasColour(const QImage& image, QRect area, const QColor& colour, int tolerance);

TEST_F(MonthCalendarTest, TheTodayLineIsWordedInTheLocalesLanguage) {
  struct Case {
    QLocale locale;
    QString text;
  };
  const std::vector<Case> cases = {
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Today: 12/15/26")},
      {QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("今日: 2026/12/15")},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Heute: 15.12.26")},
      // A language the program has no word for keeps English, with the locale's own date.
      {QLocale(QLocale::Swahili, QLocale::Kenya),
       QStringLiteral("Today: ") +
           QLocale(QLocale::Swahili, QLocale::Kenya).toString(QDate(2026, 12, 15), QLocale::ShortFormat)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(MonthCalendarWidget::todayText(QDate(2026, 12, 15), c.locale).toStdString(), c.text.toStdString());
  }
}

TEST_F(MonthCalendarTest, AClickOnTheTodayLineShowsTodaysMonthAndSelectsToday) {
  struct Case {
    const char* name;
    int previousClicks;
    int nextClicks;
    QDate selected;  // a day clicked before the today line; none when invalid
  };
  const std::vector<Case> cases = {
      {"already showing today", 0, 0, {}},
      {"months ahead, another day selected", 0, 3, {2027, 3, 10}},
      {"a year back", 12, 0, {}},
      {"another day of today's month selected", 0, 0, {2026, 12, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto calendar = MakeCalendar();
    for (int i = 0; i < c.previousClicks; ++i) Click(calendar.get(), calendar->previousArrowRect().center());
    for (int i = 0; i < c.nextClicks; ++i) Click(calendar.get(), calendar->nextArrowRect().center());
    if (c.selected.isValid()) {
      Click(calendar.get(), calendar->dateRect(c.selected).center());
      ASSERT_EQ(calendar->selectedDate(), c.selected);
    }
    const QRect line = calendar->todayLineRect();
    ASSERT_TRUE(calendar->rect().contains(line));
    EXPECT_FALSE(calendar->dateAt(line.center()).isValid());
    // The right button does nothing there, as elsewhere.
    const QDate selected = calendar->selectedDate();
    const QDate shown = calendar->firstVisibleMonth();
    QTest::mouseClick(calendar.get(), Qt::RightButton, {}, line.center());
    EXPECT_EQ(calendar->selectedDate(), selected);
    EXPECT_EQ(calendar->firstVisibleMonth(), shown);
    Click(calendar.get(), line.topLeft() + QPoint(1, line.height() / 2));
    EXPECT_EQ(calendar->selectedDate(), kToday);
    EXPECT_EQ(calendar->firstVisibleMonth(), QDate(2026, 12, 1));
  }
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
  int paints = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Puts the process in a time zone for the object's life.
class TimeZoneScope {
public:
  explicit TimeZoneScope(const char* zone) : saved_(qgetenv("TZ")), hadZone_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TimeZoneScope() {
    if (hadZone_) {
      qputenv("TZ", saved_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  TimeZoneScope(const TimeZoneScope&) = delete;
  TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
  QByteArray saved_;
  bool hadZone_;
};

// The timer that moves today on at midnight: the calendar's one timer, found among its children as Qt
// finds any object's.
QTimer& MidnightTimer(const MonthCalendarWidget& calendar) {
  const QList<QTimer*> timers = calendar.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
  EXPECT_EQ(timers.size(), 1);
  return *timers.front();
}

// Hands the midnight timer its timeout as the event loop would, without waiting for it.
void FireMidnightTimer(MonthCalendarWidget& calendar) {
  QTimer& timer = MidnightTimer(calendar);
  ASSERT_TRUE(timer.isActive());
  QTimerEvent event(timer.timerId());
  QCoreApplication::sendEvent(&timer, &event);
}

TEST_F(MonthCalendarTest, TodaysMarkAndLineMoveOnAtLocalMidnight) {
  // In Berlin summer time ends on 25 October 2026: a day of 25 hours.
  const TimeZoneScope berlin("Europe/Berlin");
  QDateTime now(QDate(2026, 10, 24), QTime(23, 59, 58, 500));
  auto calendar = MakeCalendar();
  calendar->setClock([&now] { return now; });
  calendar->setSelectedDate(QDate(2026, 10, 24));
  const QColor red(0xc0, 0x20, 0x20);
  auto circled = [&](QDate date) {
    return AreaHasColour(calendar->grab().toImage(), calendar->dateRect(date), red, 60);
  };
  const QTimer& timer = MidnightTimer(*calendar);
  EXPECT_TRUE(timer.isSingleShot());
  EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
  EXPECT_EQ(timer.interval(), 1500);
  EXPECT_EQ(calendar->today(), QDate(2026, 10, 24));
  EXPECT_TRUE(circled(QDate(2026, 10, 24)));
  const QImage lineBefore = calendar->grab(calendar->todayLineRect()).toImage();

  // A timer that comes a little early finds the same day and sets itself for what is left of it.
  now = QDateTime(QDate(2026, 10, 24), QTime(23, 59, 59, 990));
  ASSERT_NO_FATAL_FAILURE(FireMidnightTimer(*calendar));
  EXPECT_EQ(calendar->today(), QDate(2026, 10, 24));
  EXPECT_EQ(timer.interval(), 10);

  // On screen, the new day is painted without anything else happening.
  calendar->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(calendar.get()));
  QCoreApplication::processEvents();
  PaintCounter counter;
  calendar->installEventFilter(&counter);
  now = QDateTime(QDate(2026, 10, 25), QTime(0, 0, 0, 20));
  ASSERT_NO_FATAL_FAILURE(FireMidnightTimer(*calendar));
  QCoreApplication::processEvents();
  EXPECT_GE(counter.paints, 1) << "the new day was not painted";
  calendar->removeEventFilter(&counter);
  EXPECT_EQ(calendar->today(), QDate(2026, 10, 25));
  EXPECT_TRUE(circled(QDate(2026, 10, 25)));
  EXPECT_FALSE(circled(QDate(2026, 10, 24)));
  EXPECT_NE(calendar->grab(calendar->todayLineRect()).toImage(), lineBefore);
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 10, 24)) << "the selection is the user's and stays";
  // Set again for the next midnight, 25 hours on as the clocks go back an hour that night.
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 25 * 3600 * 1000 - 20);
}

// True when some pixel of the area has the colour, or is close to it when antialiased.
bool AreaHasColour(const QImage& image, QRect area, const QColor& colour, int tolerance) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance &&
          std::abs(pixel.blue() - colour.blue()) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(MonthCalendarTest, SelectedDateIsShownHighlightedAndTodayCircled) {
  auto calendar = MakeCalendar();
  const QDate selected(2031, 7, 4);
  const QDate today(2031, 7, 10);
  calendar->setClock(ClockStoppedOn(today));
  calendar->setSelectedDate(selected);
  calendar->setSelectedDate(QDate());  // ignored
  EXPECT_EQ(calendar->selectedDate(), selected);
  EXPECT_EQ(calendar->firstVisibleMonth(), QDate(2031, 7, 1));

  const QImage image = calendar->grab().toImage();
  const QColor highlight = calendar->palette().color(QPalette::Highlight);
  const QRect selectedCell = calendar->dateRect(selected);
  const QRect todayCell = calendar->dateRect(today);
  ASSERT_TRUE(calendar->rect().contains(selectedCell));
  ASSERT_TRUE(calendar->rect().contains(todayCell));
  // Corners of the cells, away from the digits.
  const QRect selectedCorner(selectedCell.topLeft() + QPoint(1, 1), QSize(3, 3));
  EXPECT_TRUE(AreaHasColour(image, selectedCorner, highlight, 0));
  EXPECT_FALSE(AreaHasColour(image, calendar->dateRect(selected.addDays(1)), highlight, 0));
  const QColor red(0xc0, 0x20, 0x20);
  EXPECT_TRUE(AreaHasColour(image, todayCell, red, 60));
  EXPECT_FALSE(AreaHasColour(image, calendar->dateRect(today.addDays(1)), red, 60));
}

// True when every pixel of the area has the colour.
bool AreaIsPlain(const QImage& image, QRect area, const QColor& colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) != colour) return false;
    }
  }
  return true;
}

TEST_F(MonthCalendarTest, NeighbourDaysAreGreyedOnlyBeforeTheFirstAndAfterTheLastMonth) {
  auto calendar = MakeCalendar();
  ASSERT_GE(calendar->visibleMonthCount(), 2);
  const QImage image = calendar->grab().toImage();
  const QDate first = calendar->firstVisibleMonth();
  const QDate afterLast = first.addMonths(calendar->visibleMonthCount());
  const int rowHeight = calendar->dateRect(kToday).height();
  // 30 November leads December's grid; 1 January does not trail it, since January has its own grid:
  // the cell below 31 December stays blank. After the last month, its next month's 1st is greyed.
  const QRect leading = calendar->dateRect(first.addDays(-1));
  const QRect blank = calendar->dateRect(QDate(2026, 12, 31)).translated(0, rowHeight);
  const QRect trailing = calendar->dateRect(afterLast);
  ASSERT_FALSE(leading.isEmpty());
  ASSERT_FALSE(trailing.isEmpty());
  ASSERT_FALSE(calendar->dateAt(blank.center()).isValid());
  EXPECT_TRUE(AreaIsPlain(image, blank, Qt::white));
  EXPECT_FALSE(AreaIsPlain(image, leading, Qt::white));
  EXPECT_FALSE(AreaIsPlain(image, trailing, Qt::white));
  // Greyed: the neighbours' digits are drawn lighter than the month's own.
  const QColor text = calendar->palette().color(QPalette::Text);
  EXPECT_TRUE(AreaHasColour(image, calendar->dateRect(QDate(2026, 12, 8)), text, 8));
  EXPECT_FALSE(AreaHasColour(image, leading, text, 8));
  EXPECT_FALSE(AreaHasColour(image, trailing, text, 8));
}

TEST_F(MonthCalendarTest, DrawsAtAnySizeWithoutFault) {
  for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(30, 400), QSize(2000, 30), QSize(1200, 900)}) {
    auto calendar = MakeCalendar(nullptr, size);
    const QPixmap pixmap = calendar->grab();
    EXPECT_EQ(pixmap.isNull(), size.isEmpty());
  }
}

}  // namespace
}  // namespace noruteka
