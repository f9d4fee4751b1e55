// A calendar's clock that stands at noon of one day, so that the calendar takes that day for today.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "ui/qt/calendar/month_calendar_widget.h"

namespace noruteka::qt {

inline MonthCalendarWidget::Clock ClockStoppedOn(QDate day) {
  return [day] { return QDateTime(day, QTime(12, 0)); };
}

}  // namespace noruteka::qt
