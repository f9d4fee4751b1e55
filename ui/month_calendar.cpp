// TMonthCalendar: the selected day, pushed to the native calendar.
#include "ui/month_calendar.h"

namespace noruteka {

TMonthCalendar::TMonthCalendar(TWinControl& parent) : TWinControl(&parent) {
  auto native = native::CreateMonthCalendar(parent.NativeWindow(), *this);
  calendar_ = native.get();
  AttachNative(std::move(native));
  SetTabStop(false);
}

void TMonthCalendar::SetDate(TDateTime date) {
  const TDate day = DecodeDate(date);
  calendar_->SetDate(day.Year, day.Month, day.Day);
  date_ = date;
}

}  // namespace noruteka
