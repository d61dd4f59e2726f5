/*
 * Tests the clock's text forms with fixed microsecond instants: the UTC stamp's optional fraction,
 * the shape of the local stamp, exact round trips through parse_utc_stamp together with malformed
 * stamps it must refuse, and day arithmetic across month and year ends.
 */
#include "tracker/clock.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TimePoint at_micros(long long us) { return TimePoint(std::chrono::microseconds(us)); }

TEST(ClockTest, UtcStampDropsAZeroFraction) {
  struct Case { long long micros; std::string stamp; };
  const Case cases[] = {
      {1710007451250113LL, "2024-03-09T18:04:11.250113"},
      {1710007451000000LL, "2024-03-09T18:04:11"},
      {1710007451000001LL, "2024-03-09T18:04:11.000001"},
      {0, "1970-01-01T00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(utc_stamp(at_micros(c.micros)), c.stamp);
}

TEST(ClockTest, LocalStampHasNineteenCharacters) {
  // Only the length and the T are checked, because local time depends on the machine's zone.
  const std::string s = local_stamp(system_now());
  ASSERT_EQ(s.size(), 19u);
  EXPECT_EQ(s[10], 'T');
  EXPECT_EQ(epoch_seconds(at_micros(1500000)), 1.5);
}

TEST(ClockTest, UtcStampsAreReadBackExactly) {
  for (long long us : {1710007451250113LL, 1710007451000000LL, 1710007451000001LL, 0LL})
    EXPECT_EQ(parse_utc_stamp(utc_stamp(at_micros(us))), at_micros(us)) << us;
  // A two-digit fraction means 250000 µs, not 25.
  EXPECT_EQ(parse_utc_stamp("2024-03-09T18:04:11.25"), at_micros(1710007451250000LL));
  for (const char* bad : {"", "2024-03-09", "2024-03-09 18:04:11", "2024-02-30T18:04:11", "2024-03-09T24:00:00",
                          "2024-03-09T18:04:11.", "2024-03-09T18:04:11.1234567", "2024-03-09T18:04:11Z",
                          "2024-03-09T18:04:1x"})
    EXPECT_FALSE(parse_utc_stamp(bad)) << bad;
}

TEST(ClockTest, CalendarDatesStepOverMonthsAndYears) {
  // Stepping back from the first of March in a leap year lands on the 29th.
  EXPECT_EQ(date_text(add_days({2024, 3, 1}, -1)), "2024-02-29");
  EXPECT_EQ(date_text(add_days({2023, 12, 31}, 1)), "2024-01-01");
  EXPECT_EQ(date_text(add_days({2024, 1, 10}, -6)), "2024-01-04");
}

}  // namespace
}  // namespace taldrin
