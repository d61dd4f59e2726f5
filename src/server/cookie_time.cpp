/*
 * Converts between calendar dates and seconds since the epoch in UTC, and reads the two date forms
 * cookies use. parse_cookie_date cuts the text into tokens with date_tokens, then offers each
 * token to read_time, leading_number and read_month to fill the time, day, month and year slots.
 * utc_seconds turns a filled date into seconds through days_from_civil. format_iso_utc runs the
 * inverse day count to write "YYYY-MM-DD hh:mm:ssZ", and parse_iso_utc reads that form back
 * through utc_seconds.
 */
#include "server/cookie_time.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

namespace taldrin {
namespace {

constexpr std::array<const char*, 12> MONTHS = {"jan", "feb", "mar", "apr", "may", "jun",
                                                "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of a year and January and
  // February belong to the year before. Worked: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306,
  // doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Rounds down for negative years so that yoe stays in 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Tab and every printable byte except letters, digits and ':' split tokens, so "10:18:14" stays
// one token while spaces, commas, '-' and '/' separate the rest; other control bytes and bytes
// above 0x7E stay inside tokens.
bool is_delimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

std::vector<std::string> date_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (unsigned char c : text) {
    if (is_delimiter(c)) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(c);
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

// Leading digits of a token, 1 to `max` of them; -1 when there are none.
int leading_number(const std::string& token, size_t max, size_t* used = nullptr) {
  size_t n = 0;
  while (n < token.size() && std::isdigit(static_cast<unsigned char>(token[n]))) ++n;
  // A run longer than `max` is refused rather than cut, so "2021" is no day (max 2) but can still
  // be a year (max 4).
  if (n == 0 || n > max) return -1;
  if (used) *used = n;
  return std::stoi(token.substr(0, n));
}

bool read_time(const std::string& token, int& h, int& mi, int& s) {
  // Each field takes up to two digits and text after the seconds is ignored; a token such as "09"
  // converts only one field and fails.
  return std::sscanf(token.c_str(), "%2d:%2d:%2d", &h, &mi, &s) == 3;
}

int read_month(const std::string& token) {
  if (token.size() < 3) return -1;
  std::string head;
  // Only the first three letters count, in any case, so "june" and "JUN" both give 6; the result
  // is always 1 to 12.
  for (int i = 0; i < 3; ++i) head += static_cast<char>(std::tolower(static_cast<unsigned char>(token[i])));
  for (size_t i = 0; i < MONTHS.size(); ++i)
    if (head == MONTHS[i]) return static_cast<int>(i) + 1;
  return -1;
}

}  // namespace

std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
             SECONDS_PER_DAY +
         hour * 3600 + minute * 60 + second;
}

std::optional<std::int64_t> parse_cookie_date(std::string_view text) {
  int hour = -1, minute = 0, second = 0, day = -1, month = -1, year = -1;
  for (const auto& token : date_tokens(text)) {
    int h, mi, s;
    // Each slot takes the first token that fits, tried in this order; the time comes first so
    // "10:18:14" is not taken as day 10. In "Wednesday, 09-Jun-21 10:18:14 GMT" the tokens give
    // day 9, month 6, year 21 and the time, while "Wednesday" and "GMT" fit nothing.
    if (hour < 0 && read_time(token, h, mi, s)) {
      hour = h, minute = mi, second = s;
    } else if (day < 0 && leading_number(token, 2) >= 0) {
      day = leading_number(token, 2);
    } else if (month < 0 && read_month(token) > 0) {
      month = read_month(token);
    } else if (year < 0 && leading_number(token, 4) >= 0) {
      size_t used = 0;
      year = leading_number(token, 4, &used);
      // Two-digit years 70 to 99 mean 19xx and 0 to 69 mean 20xx, so "21" becomes 2021.
      if (used == 2) year += year < 70 ? 2000 : 1900;
    }
  }
  // The month needs no range check since read_month yields only 1 to 12; years before 1601,
  // three-digit ones such as "999" among them, are refused.
  if (hour < 0 || day < 1 || day > 31 || month < 0 || year < 1601 || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;
  return utc_seconds(year, month, day, hour, minute, second);
}

std::string format_iso_utc(std::int64_t seconds) {
  // Floor division: -1 gives days -1 and rest 86399, that is 1969-12-31 23:59:59, instead of a
  // negative time of day.
  std::int64_t days = seconds / SECONDS_PER_DAY, rest = seconds % SECONDS_PER_DAY;
  if (rest < 0) rest += SECONDS_PER_DAY, --days;
  // Civil date from days since the epoch.
  const std::int64_t z = days + 719468;
  // The era scheme of days_from_civil run backwards; mp counts months from March, and the year is
  // raised by one for January and February.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02dZ", static_cast<long long>(y), m,
                d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return buf;
}

std::optional<std::int64_t> parse_iso_utc(std::string_view text) {
  std::string s(text);
  int y, mo, d, h, mi, sec, used = 0;
  char sep;
  // %n stores how many characters were read and is not counted in the result, so 7 means every
  // field was read; a bare date such as "2020-05-07" gives fewer.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &sec,
                  &used) != 7)
    return std::nullopt;
  // Seconds up to 60 are let through; utc_seconds carries a 60 into the next minute.
  if ((sep != ' ' && sep != 'T') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      sec > 60)
    return std::nullopt;
  std::string tail = s.substr(static_cast<size_t>(used));
  // A fraction of seconds is dropped, not rounded: ".25Z" leaves "Z".
  if (!tail.empty() && tail.front() == '.') {
    size_t i = 1;
    while (i < tail.size() && std::isdigit(static_cast<unsigned char>(tail[i]))) ++i;
    tail = tail.substr(i);
  }
  // Only nothing or "Z" may follow, so an offset such as "+02:00" is refused.
  if (tail != "" && tail != "Z") return std::nullopt;
  return utc_seconds(y, mo, d, h, mi, sec);
}

}  // namespace taldrin
