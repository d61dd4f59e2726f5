/*
 * Checks `play_days` against one table of cases, first through a hand-built Central European
 * calendar and then through the default local calendar with TZ set to the same rules. The cases
 * cover a session across midnight, one before the week, seconds that differ from the span,
 * sub-second stamps, an unreadable end, and both daylight-saving days. The second test also checks
 * `local_day_start` and `local_date_of` at the change boundaries.
 */
#include "tracker/play_days.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/test_env.h"

namespace taldrin {
namespace {

using namespace std::chrono_literals;

// A bad stamp fails the test but still returns the epoch, so the case runs on and reports its
// name.
TimePoint utc(const std::string& stamp) {
  auto t = parse_utc_stamp(stamp);
  EXPECT_TRUE(t) << stamp;
  return t.value_or(TimePoint{});
}

// A zone like Central Europe in 2024: UTC+1, and UTC+2 from 31 March 01:00
// UTC to 27 October 01:00 UTC, so 31 March has 23 hours and 27 October 25.
std::chrono::hours cet_offset(TimePoint t) {
  // The summer-time window is half-open, in UTC instants.
  return t >= utc("2024-03-31T01:00:00") && t < utc("2024-10-27T01:00:00") ? 2h : 1h;
}

LocalCalendar cet_calendar() {
  LocalCalendar c;
  // The local date is the UTC date after adding the offset in force at that instant.
  c.date_of = [](TimePoint t) {
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t + cet_offset(t))};
    return CalendarDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                        static_cast<unsigned>(ymd.day())};
  };
  // Tries +2h before +1h. For 31 March, wall minus 2h is 30 March 22:00 UTC, where +1h is in
  // force, so it does not match; wall minus 1h is 23:00 UTC, which does match. For 1 April the
  // first try, 31 March 22:00 UTC, matches.
  c.day_start = [](CalendarDate d) {
    const TimePoint wall{std::chrono::sys_days(std::chrono::year_month_day{
        std::chrono::year{d.year}, std::chrono::month{d.month}, std::chrono::day{d.day}})};
    for (auto offset : {2h, 1h})
      if (cet_offset(wall - offset) == offset) return wall - offset;
    // The fallback is not reached for this zone, because its changes happen at 01:00 UTC, hours
    // away from local midnight.
    return wall - 1h;
  };
  return c;
}

Json session(const std::string& from, const std::string& to, long long seconds) {
  return Json{{"title", "Hades"}, {"store", "steam"}, {"started_at", from}, {"ended_at", to}, {"seconds", seconds}};
}

struct DaysCase {
  std::string name;
  std::string now;
  Json sessions;
  std::vector<std::pair<std::string, long long>> days;  // oldest first
};

Json days_json(const std::vector<std::pair<std::string, long long>>& days) {
  Json out = Json::array();
  for (const auto& [date, seconds] : days) out.push_back(Json{{"date", date}, {"seconds", seconds}});
  return out;
}

// The table is static so both tests share it. Autumn example: 12:00 to 23:30 UTC is 41400 seconds,
// and local midnight is 23:00 UTC, so 39600 seconds fall on 27 October and 1800 on 28 October.
const std::vector<DaysCase>& days_cases() {
  static const std::vector<DaysCase> cases = {
      {"midnight and the week's bounds", "2024-01-10T12:00:00",
       Json::array({
           session("2024-01-01T10:00:00", "2024-01-01T11:00:00", 3600),  // before the week
           session("2024-01-03T22:00:00", "2024-01-04T01:00:00", 10800),  // local 23:00 to 02:00: two hours count
           session("2024-01-06T10:00:00", "2024-01-06T12:00:00", 3600),  // slept through an hour: as the record says
           session("2024-01-08T22:30:00.500000", "2024-01-09T00:30:00.500000", 7200),  // local 23:30 to 01:30
           session("2024-01-10T08:00:00", "2024-01-10T09:00:00", 3600),
           session("2024-01-10T08:00:00", "kaputt", 3600),
       }),
       {{"2024-01-04", 7200}, {"2024-01-05", 0}, {"2024-01-06", 3600}, {"2024-01-07", 0},
        {"2024-01-08", 1800}, {"2024-01-09", 5400}, {"2024-01-10", 3600}}},
      {"the 23-hour day in spring", "2024-04-01T10:00:00",
       Json::array({
           session("2024-03-30T22:00:00", "2024-03-31T02:00:00", 14400),  // 23:00 CET to 04:00 CEST
           session("2024-03-31T21:00:00", "2024-03-31T23:00:00", 7200),  // 23:00 to 01:00 CEST
       }),
       {{"2024-03-26", 0}, {"2024-03-27", 0}, {"2024-03-28", 0}, {"2024-03-29", 0},
        {"2024-03-30", 3600}, {"2024-03-31", 14400}, {"2024-04-01", 3600}}},
      {"the 25-hour day in autumn", "2024-10-28T10:00:00",
       Json::array({
           session("2024-10-26T21:30:00", "2024-10-26T22:30:00", 3600),  // 23:30 to 00:30 CEST
           session("2024-10-27T12:00:00", "2024-10-27T23:30:00", 41400),  // 13:00 to 00:30 CET
       }),
       {{"2024-10-22", 0}, {"2024-10-23", 0}, {"2024-10-24", 0}, {"2024-10-25", 0},
        {"2024-10-26", 1800}, {"2024-10-27", 1800 + 39600}, {"2024-10-28", 1800}}},
  };
  return cases;
}

TEST(PlayDaysTest, SessionsAreCutAtLocalMidnights) {
  for (const auto& c : days_cases())
    EXPECT_EQ(json_line(play_days(c.sessions, utc(c.now), cet_calendar())), json_line(days_json(c.days))) << c.name;
}

// The same cases through the C library's own local time, with the zone's
// rules given in TZ.
TEST(PlayDaysTest, TheSystemCalendarFollowsTheZonesRules) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C library reads no daylight-saving rules from TZ";
#else
  // Declared first, so it runs last: the zone is read again once TZ is back.
  struct RereadZone {
    // `reread` is declared before `zone`, so it is destroyed after `zone`, when TZ is already
    // restored.
    ~RereadZone() { tzset(); }
  } reread;
  // POSIX rule: CET one hour east of UTC; CEST from the last Sunday of March at the default 02:00
  // to the last Sunday of October at 03:00.
  testing::ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  // Without `tzset`, the C library would keep the zone it read before.
  tzset();
  for (const auto& c : days_cases())
    EXPECT_EQ(json_line(play_days(c.sessions, utc(c.now))), json_line(days_json(c.days))) << c.name;
  EXPECT_EQ(local_day_start({2024, 3, 31}), utc("2024-03-30T23:00:00"));
  EXPECT_EQ(local_day_start({2024, 4, 1}), utc("2024-03-31T22:00:00"));
  EXPECT_EQ(local_date_of(utc("2024-10-27T22:59:59")), (CalendarDate{2024, 10, 27}));
  EXPECT_EQ(local_date_of(utc("2024-10-27T23:00:00")), (CalendarDate{2024, 10, 28}));
#endif
}

}  // namespace
}  // namespace taldrin
