/*
 * Spreads session records over the last `count` local calendar days. `span_of` turns a record into
 * a start, an end and its stated seconds. `play_days` builds `count`+1 day boundaries from the
 * calendar. It then gives each day the difference of the rounded seconds played before its two
 * boundaries, so every record's pieces add up to its stated seconds. `record_seconds` is also what
 * the history view uses to read "seconds".
 */
#include "tracker/play_days.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace taldrin {
namespace {

// Ten years of 366 days; this is the largest "seconds" value `record_seconds` accepts.
constexpr double LONGEST_RECORD_SECONDS = 10.0 * 366 * 86400;

struct Span {
  TimePoint start, end;
  long long seconds = 0;
};

// A record is skipped if it has no readable "ended_at" or if its seconds are invalid or zero. A
// start later than the end is clamped to the end, which gives a zero-length span.
std::optional<Span> span_of(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto text = [&](const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? parse_utc_stamp(it->get<std::string>()) : std::nullopt;
  };
  const auto seconds = record_seconds(record);
  const auto end = text("ended_at");
  if (!end || !seconds || *seconds == 0) return std::nullopt;
  // Without a readable start the record's own length says where it began.
  const TimePoint start = text("started_at").value_or(*end - std::chrono::seconds(*seconds));
  return Span{std::min(start, *end), *end, *seconds};
}

}  // namespace

std::optional<long long> record_seconds(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("seconds");
  if (it == record.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  // The negated form also rejects NaN, which fails both comparisons.
  if (!(value >= 0 && value <= LONGEST_RECORD_SECONDS)) return std::nullopt;
  return std::llround(value);
}

Json play_days(const Json& sessions, TimePoint now, const LocalCalendar& calendar, int count) {
  const CalendarDate today = calendar.date_of(now);
  // bounds[i] is the start of day i, bounds[count] the end of today.
  std::vector<TimePoint> bounds;
  std::vector<long long> totals(static_cast<std::size_t>(count), 0);
  // Example: with count 7 and today 10 January, the offsets run from -6 to +1, giving the starts
  // of 4 January through 11 January.
  for (int i = 0; i <= count; ++i) bounds.push_back(calendar.day_start(add_days(today, i - count + 1)));

  if (sessions.is_array()) {
    for (const auto& record : sessions) {
      const auto span = span_of(record);
      if (!span) continue;
      const long double length = static_cast<long double>((span->end - span->start).count());
      // The share of the record's seconds played before instant t; the
      // differences of rounded shares add up to exactly its seconds.
      const auto before = [&](TimePoint t) -> long long {
        if (t <= span->start) return 0;
        if (t >= span->end) return span->seconds;
        // Example: local 23:00 to 02:00 with 10800 seconds puts midnight one third of the way in,
        // so 3600 seconds fall before it and 7200 after.
        return std::llround(span->seconds * ((t - span->start).count() / length));
      };
      for (int i = 0; i < count; ++i) {
        // A zero-length span puts all its seconds on the day whose half-open range [start, next
        // start) holds its end.
        if (length == 0) {
          if (bounds[i] <= span->end && span->end < bounds[i + 1]) totals[i] += span->seconds;
        } else {
          // The differences telescope, so seconds before the first day or after today are dropped.
          totals[i] += before(bounds[i + 1]) - before(bounds[i]);
        }
      }
    }
  }
  Json days = Json::array();
  for (int i = 0; i < count; ++i)
    days.push_back(Json{{"date", date_text(add_days(today, i - count + 1))}, {"seconds", totals[i]}});
  return days;
}

}  // namespace taldrin
