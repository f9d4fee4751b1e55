// The word that starts the calendar's today line, in the locale's language.
#pragma once

#include <QString>

class QLocale;

namespace noruteka::qt {

// "Today:" and its counterparts ("今日:", "Heute:"), colon and its spacing included as the language
// writes them; English for a language the table does not know.
QString TodayLabel(const QLocale& locale);

}  // namespace noruteka::qt
