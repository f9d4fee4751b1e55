// TDateTime: the day count since 30 December 1899, both ways.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "ui/date_time.h"

namespace noruteka {
namespace {

TEST(DateTime, EncodesAndDecodesKnownDays) {
  const struct {
    TDate date;
    double days;
  } cases[] = {
      {{1899, 12, 30}, 0},       {{1899, 12, 31}, 1},    {{1900, 1, 1}, 2},
      {{1900, 3, 1}, 61},  // 1900 is no leap year
      {{2018, 2, 2}, 43133},     {{2000, 2, 29}, 36585}, {{1800, 1, 1}, -36522},
      {{9999, 12, 31}, 2958465}, {{1, 1, 1}, -693593},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.date.Year, c.date.Month, c.date.Day), c.days) << c.days;
    EXPECT_EQ(DecodeDate(c.days), c.date) << c.days;
  }
  // The time of day is dropped: the stored date 43133.56151732639 is 2 February 2018.
  EXPECT_EQ(DecodeDate(43133.56151732639), (TDate{2018, 2, 2}));
}

TEST(DateTime, RefusesDaysThatDoNotExist) {
  EXPECT_THROW(EncodeDate(2019, 2, 29), Exception);
  EXPECT_THROW(EncodeDate(2018, 13, 1), Exception);
  EXPECT_THROW(EncodeDate(2018, 4, 31), Exception);
  EXPECT_THROW(EncodeDate(0, 1, 1), Exception);
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

}  // namespace
}  // namespace noruteka
