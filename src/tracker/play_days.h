// Play time per local calendar day, for the week chart of the control page.
// A session is cut at local midnights, so one over midnight counts on both
// days, and a day a daylight-saving change makes 23 or 25 hours long keeps
// its true bounds. Each record counts with the seconds it names.
#pragma once
#include <functional>
#include <optional>

#include "common/json_form.h"
#include "tracker/clock.h"

namespace taldrin {

constexpr int PLAY_DAYS_SHOWN = 7;

// How instants map onto local days; the product uses the system's zone.
struct LocalCalendar {
  std::function<CalendarDate(TimePoint)> date_of = local_date_of;
  std::function<TimePoint(CalendarDate)> day_start = local_day_start;
};

// A record's "seconds" as a whole number; nullopt when it is not a number
// from 0 to ten years (whatever a damaged file holds there).
std::optional<long long> record_seconds(const Json& record);

// The `count` local days up to and including the day of `now`, oldest first,
// each {"date": "YYYY-MM-DD", "seconds": N}, from session records ("started_at",
// "ended_at", "seconds"). Records that cannot be read are passed over.
Json play_days(const Json& sessions, TimePoint now, const LocalCalendar& calendar = {},
               int count = PLAY_DAYS_SHOWN);

}  // namespace taldrin
