// The today line's word, looked up by the locale's language.
#include "ui/qt/calendar/today_label.h"

#include <QLocale>

namespace noruteka::qt {

// Matches by the locale's language alone, so country and script do not matter: every Chinese
// locale gets the same label.
QString TodayLabel(const QLocale& locale) {
  static const struct {
    QLocale::Language language;
    const char16_t* label;
  } kLabels[] = {
      {QLocale::Japanese, u"今日:"},   {QLocale::Chinese, u"今天:"},        {QLocale::Korean, u"오늘:"},
      {QLocale::German, u"Heute:"},    {QLocale::French, u"Aujourd’hui :"}, {QLocale::Spanish, u"Hoy:"},
      {QLocale::Italian, u"Oggi:"},    {QLocale::Portuguese, u"Hoje:"},     {QLocale::Dutch, u"Vandaag:"},
      {QLocale::Russian, u"Сегодня:"},
  };
  // Returns the first entry whose language matches; each language appears only once in the table.
  for (const auto& entry : kLabels) {
    if (entry.language == locale.language()) return QString::fromUtf16(entry.label);
  }
  // English, and any language not in the table, ends here.
  return QStringLiteral("Today:");
}

}  // namespace noruteka::qt
