// TDateTime dates: days since 30 December 1899 in the proleptic Gregorian calendar.
#include "ui/date_time.h"

#include <cmath>

#include "base/errors.h"
#include "ui/native.h"

namespace noruteka {
namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) noexcept {
  // Counting years from March puts the leap day at the year's end, so January and February belong
  // to the year before.
  y -= m <= 2;
  // Floor division, so negative years fall in the era below.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of a March-based year: 1 March gives 0, 1 January gives (153*10+2)/5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 gives 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

TDate CivilFromDays(long long z) noexcept {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February move back to the civil year that follows the March-based one.
  return TDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Equals -25569, so EncodeDate(1970, 1, 1) gives 0 - (-25569) = 25569.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

bool IsValidDate(int year, int month, int day) noexcept {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 1900 is no leap year (divisible by 100), 2000 is (by 400).
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw Exception(u"Invalid argument to date encode");
  return static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                kEpochOffset);
}

TDate DecodeDate(TDateTime value) noexcept {
  // The whole days count toward zero; the fraction is the time of day on either side of 0.
  const double days = std::trunc(value);
  // A NaN fails both tests too; anything outside gives the default TDate, 30 December 1899.
  if (!(days > -700000.0 && days < 3000000.0)) return TDate{};
  return CivilFromDays(static_cast<long long>(days) + kEpochOffset);
}

TDateTime Today() {
  int year = 0;
  int month = 0;
  int day = 0;
  native::LocalToday(year, month, day);
  // EncodeDate throws if the native date is invalid.
  return EncodeDate(year, month, day);
}

}  // namespace noruteka
