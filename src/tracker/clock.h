// Wall-clock time for session accounting and its text forms. The tracker reads
// the time through a Clock so that tests can move it without sleeping.
#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace taldrin {

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
using Clock = std::function<TimePoint()>;

// The system's wall clock, to the microsecond.
TimePoint system_now();

// Seconds since the epoch with a fraction.
double epoch_seconds(TimePoint t);

// UTC as YYYY-MM-DDTHH:MM:SS.ffffff, without the fraction when it is zero.
std::string utc_stamp(TimePoint t);

// Local time as YYYY-MM-DDTHH:MM:SS.
std::string local_stamp(TimePoint t);

// Local time as "%Y-%m-%d_%H-%M-%S", for file names.
std::string local_file_stamp(TimePoint t);

}  // namespace taldrin
