/*
 * Checks reading and writing of the cookie file against files written by Python and by
 * libwww-perl, the fixed order and quoting of a written line, and the handling of bad headers,
 * other lines and CRLF ends.
 */
#include "server/lwp_cookie_file.h"

#include <gtest/gtest.h>

#include "server/cookie_time.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

// Reads the named file from the cookies folder under testing::real_fixtures_dir().
std::string fixture(const char* name) {
  return testing::read_bytes(testing::real_fixtures_dir() / "cookies" / name);
}

// A file written by Python's LWPCookieJar is read and written back byte for byte.
TEST(LwpCookieFile, PythonFileRoundTripsUnchanged) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  const std::string text = fixture("jdoegmailcom");
  ASSERT_FALSE(text.empty());
  auto cookies = parse_lwp_file(text);
  ASSERT_TRUE(cookies);
  ASSERT_EQ(cookies->size(), 4u);
  const Cookie& first = (*cookies)[0];
  EXPECT_EQ(first.name, "X-APPLE-UNIQUE-CLIENT-ID");
  // The value keeps its own double quotes as part of the value.
  EXPECT_EQ(first.value, "\"Cw==\"");
  EXPECT_EQ(first.domain, ".icloud.com");
  EXPECT_TRUE(first.domain_dot && first.path_spec && first.secure);
  // The file holds discard instead of an expiry.
  EXPECT_FALSE(first.expires);
  // Writing the parsed cookies must reproduce the file exactly, attribute order and quoting
  // included.
  EXPECT_EQ(format_lwp_file(*cookies), text);
}

// libwww-perl writes version 1.0, a bare domain and a bare HttpOnly flag.
TEST(LwpCookieFile, ReadsPerlFile) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  auto cookies = parse_lwp_file(fixture("cookies.lwp"));
  ASSERT_TRUE(cookies);
  ASSERT_EQ(cookies->size(), 1u);
  const Cookie& c = (*cookies)[0];
  EXPECT_EQ(c.name, "route");
  EXPECT_EQ(c.value, "1588714756.745.39.861504");
  EXPECT_EQ(c.domain, "app.secaas.dev");
  EXPECT_EQ(c.path, "/");
  EXPECT_TRUE(c.path_spec && c.secure);
  EXPECT_EQ(c.expires, utc_seconds(2020, 5, 7, 21, 39, 15));
  ASSERT_EQ(c.rest.size(), 1u);
  EXPECT_EQ(c.rest[0].first, "HttpOnly");
  // A bare HttpOnly reads as a word without value.
  EXPECT_FALSE(c.rest[0].second);
  // Written back, value, path and domain are quoted since they hold non-word characters, the bare
  // HttpOnly becomes HttpOnly=None, and the line ends in version=0.
  EXPECT_EQ(format_lwp_line(c),
            "Set-Cookie3: route=\"1588714756.745.39.861504\"; path=\"/\"; domain=\"app.secaas.dev\"; "
            "path_spec; secure; expires=\"2020-05-07 21:39:15Z\"; HttpOnly=None; version=0");
}

TEST(LwpCookieFile, WritesAttributesInTheFixedOrder) {
  Cookie c;
  c.name = "sid";
  // A quote, a backslash and a space, so both escapes and the quoting are exercised.
  c.value = "a\"b\\c d";
  c.domain = ".example.org";
  c.path = "/api";
  c.port = "80,8080";
  c.path_spec = c.port_spec = c.domain_dot = c.secure = true;
  c.expires = utc_seconds(2030, 1, 2, 3, 4, 5);
  c.comment = "Sitzung";
  c.commenturl = "https://example.org/c";
  c.rest = {{"SameSite", "Lax"}, {"HttpOnly", std::nullopt}};
  // HttpOnly precedes SameSite though set after it, since further attributes are sorted by name;
  // "Sitzung" is a word and stays bare.
  EXPECT_EQ(format_lwp_line(c),
            "Set-Cookie3: sid=\"a\\\"b\\\\c d\"; path=\"/api\"; domain=\".example.org\"; "
            "port=\"80,8080\"; path_spec; port_spec; domain_dot; secure; "
            "expires=\"2030-01-02 03:04:05Z\"; comment=Sitzung; commenturl=\"https://example.org/c\"; "
            "HttpOnly=None; SameSite=Lax; version=0");
  // The file round trip must give back the raw value and the same line.
  auto back = parse_lwp_file(format_lwp_file({c}));
  ASSERT_TRUE(back && back->size() == 1);
  EXPECT_EQ((*back)[0].value, c.value);
  EXPECT_EQ(format_lwp_line((*back)[0]), format_lwp_line(c));
}

TEST(LwpCookieFile, SessionCookieIsWrittenWithDiscardAndEmptyValueQuoted) {
  Cookie c;
  c.name = "taldrin_session";
  c.value = "";
  c.domain = "127.0.0.1";
  EXPECT_EQ(format_lwp_line(c),
            "Set-Cookie3: taldrin_session=\"\"; path=\"/\"; domain=\"127.0.0.1\"; discard; version=0");
}

TEST(LwpCookieFile, RefusesFilesWithoutTheHeaderLine) {
  // No version, no dot, no digits, another file format, extra bytes before the header and a cookie
  // line without header are all refused.
  for (const char* text : {"", "#LWP-Cookies-\n", "#LWP-Cookies-2\n", "#LWP-Cookies-x.0\n",
                           "# Netscape HTTP Cookie File\n", "\xEF\xBB\xBF#LWP-Cookies-2.0\n",
                           "Set-Cookie3: a=b; path=\"/\"; domain=h; version=0\n"})
    EXPECT_FALSE(parse_lwp_file(text)) << text;
  EXPECT_TRUE(parse_lwp_file("#LWP-Cookies-10.25\n"));
}

TEST(LwpCookieFile, PassesOverOtherLinesAndReadsCrlfFiles) {
  // A comment, a blank line and a Cookie line among CRLF lines must be passed over.
  auto cookies = parse_lwp_file(
      "#LWP-Cookies-2.0\r\n"
      "# a comment\r\n"
      "\r\n"
      "Set-Cookie3: a=1; path=\"/\"; domain=h.example; discard; version=0\r\n"
      "Cookie: b=2\r\n"
      "Set-Cookie3: c=\"x y\"; path=\"/p\"; domain=h.example; expires=\"not a date\"; version=0");
  ASSERT_TRUE(cookies);
  ASSERT_EQ(cookies->size(), 2u);
  EXPECT_EQ((*cookies)[0].name, "a");
  EXPECT_EQ((*cookies)[0].domain, "h.example");
  EXPECT_EQ((*cookies)[1].value, "x y");
  EXPECT_EQ((*cookies)[1].path, "/p");
  EXPECT_FALSE((*cookies)[1].expires);  // an unreadable expiry makes a session cookie
}

}  // namespace
}  // namespace taldrin
