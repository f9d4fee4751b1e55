// TDateTime: days since 30 December 1899, the fraction being the time of day.
#pragma once

namespace noruteka {

using TDateTime = double;

struct TDate {
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  friend bool operator==(const TDate&, const TDate&) = default;
};

// Whether the date exists in the proleptic Gregorian calendar (years 1 to 9999).
bool IsValidDate(int year, int month, int day) noexcept;

// The TDateTime of midnight at the start of the given day. Throws Exception for an invalid date.
TDateTime EncodeDate(int year, int month, int day);

// The calendar day that a TDateTime falls on (its time of day is dropped).
TDate DecodeDate(TDateTime value) noexcept;

// Today's local date at midnight, as the machine's clock tells it.
TDateTime Today();

}  // namespace noruteka
