/*
 * Checks that parse_cookie_date accepts the usual server date forms and refuses incomplete ones,
 * and that format_iso_utc and parse_iso_utc agree with utc_seconds and with each other.
 */
#include "server/cookie_time.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(CookieDate, ReadsTheFormsServersSend) {
  const std::int64_t expected = utc_seconds(2021, 6, 9, 10, 18, 14);
  // Long weekday names, two-digit years, a single-digit day, dashes and a full month name must all
  // give the same instant.
  for (const char* text : {"Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT",
                           "Wed Jun  9 10:18:14 2021", "Wed, 09-Jun-2021 10:18:14 GMT",
                           "09 june 2021 10:18:14"})
    EXPECT_EQ(parse_cookie_date(text), expected) << text;
  EXPECT_EQ(parse_cookie_date("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
}

TEST(CookieDate, RefusesTextsWithoutACompleteDate) {
  // In turn: no text, no date at all, no time, day 32, hour 25 and an unknown month.
  for (const char* text : {"", "tomorrow", "Wed, 09 Jun 2021", "Wed, 32 Jun 2021 10:18:14 GMT",
                           "Wed, 09 Jun 2021 25:18:14 GMT", "Wed, 09 Foo 2021 10:18:14 GMT"})
    EXPECT_FALSE(parse_cookie_date(text)) << text;
}

TEST(IsoUtc, WritesAndReadsTheCookieFileForm) {
  EXPECT_EQ(format_iso_utc(0), "1970-01-01 00:00:00Z");
  EXPECT_EQ(format_iso_utc(utc_seconds(2020, 5, 7, 21, 39, 15)), "2020-05-07 21:39:15Z");
  EXPECT_EQ(format_iso_utc(utc_seconds(2038, 1, 19, 3, 14, 8)), "2038-01-19 03:14:08Z");
  EXPECT_EQ(format_iso_utc(utc_seconds(2024, 2, 29, 23, 59, 59)), "2024-02-29 23:59:59Z");
  // Writing and then reading must give back the same seconds.
  for (std::int64_t t : {std::int64_t{0}, std::int64_t{951782400}, std::int64_t{4102444799}})
    EXPECT_EQ(parse_iso_utc(format_iso_utc(t)), t);
  EXPECT_EQ(parse_iso_utc("2020-05-07T21:39:15Z"), utc_seconds(2020, 5, 7, 21, 39, 15));
  EXPECT_EQ(parse_iso_utc("2020-05-07 21:39:15.25Z"), utc_seconds(2020, 5, 7, 21, 39, 15));
  EXPECT_EQ(parse_iso_utc("2020-05-07 21:39:15"), utc_seconds(2020, 5, 7, 21, 39, 15));
  // A date alone, month 13, an offset tail and plain words are all refused.
  for (const char* bad : {"", "2020-05-07", "2020-13-07 21:39:15Z", "2020-05-07 21:39:15+02:00",
                          "yesterday"})
    EXPECT_FALSE(parse_iso_utc(bad)) << bad;
}

}  // namespace
}  // namespace taldrin
