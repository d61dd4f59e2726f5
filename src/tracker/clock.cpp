/*
 * Converts microsecond wall-clock instants to and from the text stamps the tracker stores, and
 * does calendar arithmetic on dates and local days. split, broken_down and format form the shared
 * path: an instant is cut into whole seconds and microseconds, the seconds are broken down by the
 * platform's reentrant gmtime or localtime variant, and the fields are printed into a fixed
 * buffer. parse_utc_stamp reverses utc_stamp, and read_clocks pairs the wall clock with the two
 * uptimes.
 */
#include "tracker/clock.h"

#include <cstdio>
#include <ctime>

#include "platform/uptime.h"

namespace taldrin {
namespace {

// The Windows and POSIX variants take their arguments in opposite order; both fill the caller's
// tm.
std::tm broken_down(std::time_t secs, bool local) {
  std::tm tm{};
#ifdef _WIN32
  local ? localtime_s(&tm, &secs) : gmtime_s(&tm, &secs);
#else
  local ? localtime_r(&secs, &tm) : gmtime_r(&secs, &tm);
#endif
  return tm;
}

// Splits into whole seconds (rounded down, also before 1970) and microseconds.
std::pair<std::time_t, long> split(TimePoint t) {
  // Example: -1 µs gives secs 0 and rest -1 after the division, which the adjustment turns into
  // secs -1 and rest 999999.
  auto us = t.time_since_epoch().count();
  auto secs = us / 1000000;
  auto rest = us % 1000000;
  if (rest < 0) { rest += 1000000; --secs; }
  return {static_cast<std::time_t>(secs), static_cast<long>(rest)};
}

std::string format(const std::tm& tm, const char* pattern) {
  // Forty bytes hold the 19-character stamp with room to spare when a field prints wider than its
  // pattern.
  char buf[40];
  std::snprintf(buf, sizeof buf, pattern, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

TimePoint system_now() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

ClockReading read_clocks() {
  const Uptime up = read_uptime();
  return {system_now(), up.steady, up.awake};
}

double epoch_seconds(TimePoint t) { return t.time_since_epoch().count() / 1e6; }

std::string utc_stamp(TimePoint t) {
  auto [secs, micros] = split(t);
  std::string out = format(broken_down(secs, false), "%04d-%02d-%02dT%02d:%02d:%02d");
  // A fraction of 250113 prints as .250113 and 1 as .000001; a whole second gets no point at all.
  if (micros != 0) {
    char frac[12];
    std::snprintf(frac, sizeof frac, ".%06ld", micros);
    out += frac;
  }
  return out;
}

std::string local_stamp(TimePoint t) {
  return format(broken_down(split(t).first, true), "%04d-%02d-%02dT%02d:%02d:%02d");
}

std::string local_file_stamp(TimePoint t) {
  return format(broken_down(split(t).first, true), "%04d-%02d-%02d_%02d-%02d-%02d");
}

std::optional<TimePoint> parse_utc_stamp(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
  // used must then equal 19, so the six fields have to fill exactly the first nineteen characters.
  if (text.size() < 19 || text[4] != '-' || text[10] != 'T') return std::nullopt;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 || used != 19)
    return std::nullopt;
  long micros = 0;
  if (text.size() > 19) {
    // A point and one to six digits, nothing after them.
    if (text[19] != '.' || text.size() == 20 || text.size() > 26) return std::nullopt;
    // The first digit counts 100000 µs and each later one a tenth of the one before, so .25 gives
    // 250000.
    long scale = 100000;
    for (std::size_t i = 20; i < text.size(); ++i, scale /= 10) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      micros += (text[i] - '0') * scale;
    }
  }
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // year_month_day::ok rejects a day the month lacks, such as the 30th of February; hour, minute
  // and second limits are checked by hand.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return TimePoint(sys_days(ymd).time_since_epoch() + hours(h) + minutes(mi) + seconds(sec) +
                   microseconds(micros));
}

CalendarDate add_days(CalendarDate date, int days) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days(year_month_day{year{date.year}, month{date.month}, day{date.day}}) +
                           std::chrono::days(days)};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

std::string date_text(CalendarDate date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", date.year, date.month, date.day);
  return buf;
}

CalendarDate local_date_of(TimePoint t) {
  const std::tm tm = broken_down(split(t).first, true);
  return {tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)};
}

TimePoint local_day_start(CalendarDate date) {
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = static_cast<int>(date.month) - 1;
  tm.tm_mday = static_cast<int>(date.day);
  tm.tm_isdst = -1;  // whatever holds at that midnight; a midnight skipped by a change becomes the day's first hour
  // mktime reads the fields as local time and normalises them; the result has whole seconds only.
  const std::time_t secs = std::mktime(&tm);
  return TimePoint(std::chrono::seconds(secs));
}

}  // namespace taldrin
