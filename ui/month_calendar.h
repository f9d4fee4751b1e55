// TMonthCalendar: a month calendar that shows and selects one day; it never takes the focus.
#pragma once

#include "ui/control.h"
#include "ui/date_time.h"

namespace noruteka {

class TMonthCalendar : public TWinControl {
public:
  explicit TMonthCalendar(TWinControl& parent);

  // The selected day (time of day kept as given).
  TDateTime Date() const noexcept { return date_; }
  void SetDate(TDateTime date);

private:
  native::MonthCalendar* calendar_;
  TDateTime date_ = 0;
};

}  // namespace noruteka
