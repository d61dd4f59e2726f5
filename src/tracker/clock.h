// Time for session accounting and its text forms. The tracker reads three
// clocks at once through a Clock, so that tests can move each of them alone:
// the wall clock names instants, the two uptimes measure lengths and sleep.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace taldrin {

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// One moment as the three clocks see it.
struct ClockReading {
  TimePoint wall;                    // may be set and jump either way
  std::chrono::microseconds steady;  // never set, runs on through sleep
  std::chrono::microseconds awake;   // never set, stops while the machine sleeps

  // How much longer than `awake` the machine slept between `earlier` and this.
  std::chrono::microseconds slept_since(const ClockReading& earlier) const {
    return (steady - earlier.steady) - (awake - earlier.awake);
  }
};
using Clock = std::function<ClockReading()>;

// The system's wall clock, to the microsecond.
TimePoint system_now();

// The system's three clocks.
ClockReading read_clocks();

// Seconds since the epoch with a fraction.
double epoch_seconds(TimePoint t);

// UTC as YYYY-MM-DDTHH:MM:SS.ffffff, without the fraction when it is zero.
std::string utc_stamp(TimePoint t);

// Local time as YYYY-MM-DDTHH:MM:SS.
std::string local_stamp(TimePoint t);

// Local time as "%Y-%m-%d_%H-%M-%S", for file names.
std::string local_file_stamp(TimePoint t);

// Reads a UTC stamp as utc_stamp writes it (the fraction may have fewer
// digits or be absent); nullopt for anything else.
std::optional<TimePoint> parse_utc_stamp(const std::string& text);

// A day of the calendar, without a time zone.
struct CalendarDate {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The date `days` later (earlier when negative).
CalendarDate add_days(CalendarDate date, int days);
// "YYYY-MM-DD".
std::string date_text(CalendarDate date);

// The local calendar day an instant falls on, and the first instant of a
// local day. Days are not all 24 hours long (daylight-saving changes), so a
// day's end is the next day's start.
CalendarDate local_date_of(TimePoint t);
TimePoint local_day_start(CalendarDate date);

}  // namespace taldrin
