// The two time forms of cookies: the Expires date of a Set-Cookie header
// (read by the lenient cookie-date rules browsers follow) and the
// "YYYY-MM-DD hh:mm:ssZ" form of the LWP cookie file. All times are seconds
// since the epoch, UTC.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace taldrin {

// "Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT",
// "Wed Jun  9 10:18:14 2021" and the like; nullopt when no date is found.
std::optional<std::int64_t> parse_cookie_date(std::string_view text);

// "2021-06-09 10:18:14Z".
std::string format_iso_utc(std::int64_t seconds);
// Reads the form above; "T" in place of the space, a missing "Z" and a
// fraction of seconds are accepted. Nullopt when it is not such a time.
std::optional<std::int64_t> parse_iso_utc(std::string_view text);

// Seconds since the epoch of a UTC calendar date and time (no range checks).
std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace taldrin
