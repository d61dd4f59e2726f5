#include "tracker/clock.h"

#include <cstdio>
#include <ctime>

#include "platform/uptime.h"

namespace taldrin {
namespace {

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
  auto us = t.time_since_epoch().count();
  auto secs = us / 1000000;
  auto rest = us % 1000000;
  if (rest < 0) { rest += 1000000; --secs; }
  return {static_cast<std::time_t>(secs), static_cast<long>(rest)};
}

std::string format(const std::tm& tm, const char* pattern) {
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

}  // namespace taldrin
