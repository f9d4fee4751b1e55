// The month calendar as a screen reader sees it: a table of named days under named months, with its arrows and today
// line.
#pragma once

class QAccessibleEvent;

namespace noruteka::qt {

class MonthCalendarWidget;

// Installs, once, the accessibility factory that gives every MonthCalendarWidget the interface of
// month_calendar_accessible.cpp:
//
//   [table] "Calendar"                       (the language's word; columns are the weekdays)
//     [push button] "Previous month"         press: shows the month before
//     [push button] "Next month"
//     [grouping] "December 2026"             one per month shown, named as its title reads
//       [table cell] "30 November 2026"      a greyed day of the month before
//       [table cell] "15 December 2026"      today's cell is described "Today"; the selected one is selected
//     [link] "Today: 12/15/26"               press: shows today's month and selects today
//
// The table's rows and columns are those of the screen: with three months side by side, a row holds
// three weeks. Every part has a press action that does what a click on it does.
void InstallMonthCalendarAccessibility();

// Tells an assistive tool, while one listens, that another day was selected (a selection event and
// the selected state of the old and the new cell), that other months are shown (a reset of the
// table and the months' new names), and that midnight moved today on. By default listening is
// whether the toolkit's accessibility is active, and announce hands the event to the toolkit.
using CalendarAnnouncement = void (*)(QAccessibleEvent* event);
void AnnounceCalendarChanges(MonthCalendarWidget& calendar, bool (*listening)() = nullptr,
                             CalendarAnnouncement announce = nullptr);

}  // namespace noruteka::qt
