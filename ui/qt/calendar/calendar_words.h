// The words a screen reader hears for the calendar's parts, in the locale's language.
#pragma once

#include <QString>

class QLocale;

namespace noruteka::qt {

// What the calendar is called, its month arrows, and the word that marks today's cell
// ("Calendar", "Previous month", "Next month", "Today"; "カレンダー", "前の月", "次の月", "今日");
// English for a language the table does not know, as the today line's word.
struct CalendarWords {
  QString calendar;
  QString previousMonth;
  QString nextMonth;
  QString today;
};
CalendarWords CalendarWordsFor(const QLocale& locale);

}  // namespace noruteka::qt
