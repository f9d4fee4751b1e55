// The calendar's spoken words, looked up by the locale's language.
#include "ui/qt/calendar/calendar_words.h"

#include <QLocale>

#include "ui/qt/calendar/today_label.h"

namespace noruteka::qt {

CalendarWords CalendarWordsFor(const QLocale& locale) {
  // The languages of the today line's table, so that a cell's "today" and the line agree.
  static const struct {
    QLocale::Language language;
    const char16_t* calendar;
    const char16_t* previousMonth;
    const char16_t* nextMonth;
  } kWords[] = {
      {QLocale::Japanese, u"カレンダー", u"前の月", u"次の月"},
      {QLocale::Chinese, u"日历", u"上个月", u"下个月"},
      {QLocale::Korean, u"달력", u"이전 달", u"다음 달"},
      {QLocale::German, u"Kalender", u"Vorheriger Monat", u"Nächster Monat"},
      {QLocale::French, u"Calendrier", u"Mois précédent", u"Mois suivant"},
      {QLocale::Spanish, u"Calendario", u"Mes anterior", u"Mes siguiente"},
      {QLocale::Italian, u"Calendario", u"Mese precedente", u"Mese successivo"},
      {QLocale::Portuguese, u"Calendário", u"Mês anterior", u"Próximo mês"},
      {QLocale::Dutch, u"Kalender", u"Vorige maand", u"Volgende maand"},
      {QLocale::Russian, u"Календарь", u"Предыдущий месяц", u"Следующий месяц"},
  };
  CalendarWords words{QStringLiteral("Calendar"), QStringLiteral("Previous month"), QStringLiteral("Next month"), {}};
  for (const auto& entry : kWords) {
    if (entry.language != locale.language()) continue;
    words = {QString::fromUtf16(entry.calendar),
             QString::fromUtf16(entry.previousMonth),
             QString::fromUtf16(entry.nextMonth),
             {}};
    break;
  }
  // The today line's word without its colon: "Today:" is read as "Today", "Aujourd’hui :" as "Aujourd’hui".
  words.today = TodayLabel(locale);
  while (!words.today.isEmpty() && (words.today.back() == u':' || words.today.back().isSpace())) words.today.chop(1);
  return words;
}

}  // namespace noruteka::qt
