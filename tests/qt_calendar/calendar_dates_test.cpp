// The calendar's words for dates: the long date pattern's pieces, the month titles and the day names.
#include "ui/qt/calendar/calendar_dates.h"

#include <gtest/gtest.h>

#include <vector>

namespace noruteka::qt {
namespace {

// A piece written as the test reads it: "y4" for a field of four y, "'x'" for literal text x.
std::vector<std::string> Written(const std::vector<DatePatternPiece>& pieces) {
  std::vector<std::string> written;
  for (const DatePatternPiece& piece : pieces) {
    if (piece.field.isNull()) {
      written.push_back("'" + piece.text.toStdString() + "'");
    } else {
      written.push_back(QString(piece.field).toStdString() + std::to_string(piece.length));
    }
  }
  return written;
}

TEST(CalendarDates, APatternSplitsIntoFieldsAndLiteralText) {
  const struct {
    const char* pattern;
    std::vector<std::string> pieces;
  } cases[] = {
      {"dddd, MMMM d, yyyy", {"d4", "', '", "M4", "' '", "d1", "', '", "y4"}},
      {"yyyy'年'M'月'd'日'dddd", {"y4", "'年'", "M1", "'月'", "d1", "'日'", "d4"}},
      // Letters other than y, M and d are literal, and join their neighbours.
      {"EEE d MMM", {"'EEE '", "d1", "' '", "M3"}},
      // Two quotes are one quote, inside a quoted text and outside one.
      {"d 'o''clock' ''yy", {"d1", "' o'clock ''", "y2"}},
      // A quote left open runs to the end.
      {"d 'de", {"d1", "' de'"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(SplitDatePattern(QString::fromUtf8(c.pattern))), c.pieces) << c.pattern;
  }
}

TEST(CalendarDates, TitlesAreWrittenAsTheLocaleWritesAMonthAndItsYear) {
  struct Case {
    QLocale locale;
    QString title;
  };
  const std::vector<Case> cases = {
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("December 2026")},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Dezember 2026")},
      {QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("2026年12月")},
      {QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("2026年12月")},
      {QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("2026년 12월")},
      {QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("2026. december")},
      // The long date writes the month's genitive ("декабря"); a title names the month alone.
      {QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("декабрь 2026")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(MonthTitle(QDate(2026, 12, 15), c.locale).toStdString(), c.title.toStdString());
  }
  EXPECT_TRUE(MonthTitle(QDate(), QLocale()).isEmpty());
}

TEST(CalendarDates, ADaysNameIsTheLongDateWithoutItsWeekday) {
  const struct {
    QLocale locale;
    const char* name;
  } cases[] = {
      // The weekday and the comma after it go.
      {QLocale(QLocale::English, QLocale::UnitedStates), "December 15, 2026"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "15 December 2026"},
      // The weekday ends the date, glued to the day's "日", which stays.
      {QLocale(QLocale::Japanese, QLocale::Japan), "2026年12月15日"},
      // The weekday ends it after a blank, which goes with it.
      {QLocale(QLocale::Korean, QLocale::SouthKorea), "2026년 12월 15일"},
      {QLocale(QLocale::German, QLocale::Germany), "15. Dezember 2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FullDateName(QDate(2026, 12, 15), c.locale).toStdString(), c.name) << c.locale.name().toStdString();
  }
  EXPECT_TRUE(FullDateName(QDate(), QLocale()).isEmpty());
}

}  // namespace
}  // namespace noruteka::qt
