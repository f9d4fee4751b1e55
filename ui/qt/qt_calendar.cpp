// The Qt peer of the month calendar: a MonthCalendarWidget that never holds the focus and tells a screen
// reader what changed.
#include <QDate>

#include "ui/native.h"
#include "ui/qt/calendar/month_calendar_accessible.h"
#include "ui/qt/calendar/month_calendar_widget.h"
#include "ui/qt/qt_peer.h"

namespace noruteka {
namespace qt {
namespace {

class QtMonthCalendar final : public QtPeer<native::MonthCalendar, MonthCalendarWidget> {
public:
  QtMonthCalendar(QWidget* parent, native::ControlEvents& events) : QtPeer(new MonthCalendarWidget(parent), events) {
    Typed()->setFocusPolicy(Qt::NoFocus);
    InstallMonthCalendarAccessibility();
    AnnounceCalendarChanges(*Typed());
  }
  void SetDate(int year, int month, int day) override { Typed()->setSelectedDate(QDate(year, month, day)); }
};

}  // namespace
}  // namespace qt

namespace native {

std::unique_ptr<MonthCalendar> CreateMonthCalendar(Window& parent, ControlEvents& events) {
  return std::make_unique<qt::QtMonthCalendar>(qt::WidgetOf(parent), events);
}

}  // namespace native
}  // namespace noruteka
