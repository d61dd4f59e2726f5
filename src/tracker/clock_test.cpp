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
  const std::string s = local_stamp(system_now());
  ASSERT_EQ(s.size(), 19u);
  EXPECT_EQ(s[10], 'T');
  EXPECT_EQ(epoch_seconds(at_micros(1500000)), 1.5);
}

}  // namespace
}  // namespace taldrin
