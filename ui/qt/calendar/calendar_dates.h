// The calendar's words for dates, from the locale's own long date pattern.
#pragma once

#include <vector>

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>

namespace noruteka::qt {

// One piece of a date pattern: a run of one field letter, or literal text (quotes already removed).
struct DatePatternPiece {
  QChar field;  // 'y', 'M' or 'd'; null for literal text
  int length = 0;
  QString text;
};

// A date pattern ("dddd, MMMM d, yyyy", "yyyy'年'M'月'd'日'") as fields and literal text: a quoted
// text is literal, two quotes stand for one, and neighbouring literals are joined. Letters other
// than y, M and d are literal text.
std::vector<DatePatternPiece> SplitDatePattern(const QString& pattern);

// A shown month's title in the locale's order and words: "December 2026", "2026年12月".
QString MonthTitle(QDate month, const QLocale& locale);

// A day's full name as the locale writes a long date, without the weekday: "15 December 2026",
// "December 15, 2026", "2026年12月15日". Empty for an invalid date.
QString FullDateName(QDate date, const QLocale& locale);

}  // namespace noruteka::qt
