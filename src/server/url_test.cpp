/*
 * Checks parse_url against a table of accepted and refused addresses, text() for dropping default
 * ports and putting brackets back around IPv6 hosts, and resolve_location for each kind of
 * reference against one base address. Each case's input is streamed into the failure message, so a
 * failing row names itself.
 */
#include "server/url.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

// When ok is false the loop stops right after the has_value check, so the other fields of that row
// are never compared.
struct ParseCase {
  const char* text;
  bool ok;
  const char* scheme;
  const char* host;
  int port;
  const char* target;
};

TEST(ParseUrl, SplitsUsableAddressesAndRefusesOthers) {
  const ParseCase cases[] = {
      {"https://taldrin.example.org/api/x?y=1", true, "https", "taldrin.example.org", 443, "/api/x?y=1"},
      {"http://127.0.0.1:8765/api", true, "http", "127.0.0.1", 8765, "/api"},
      {"HTTP://Host.Example/", true, "http", "host.example", 80, "/"},
      {"https://host", true, "https", "host", 443, "/"},
      {"https://host?x=1", true, "https", "host", 443, "/?x=1"},
      {"http://[::1]:9000/a#frag", true, "http", "::1", 9000, "/a"},
      {"ftp://host/file", false, "", "", 0, ""},
      {"https://", false, "", "", 0, ""},
      {"https:///path", false, "", "", 0, ""},
      {"https://my server.de/api", false, "", "", 0, ""},
      {"https://host:99999/", false, "", "", 0, ""},
      {"https://host:12ab/", false, "", "", 0, ""},
      {"https://user@host/", false, "", "", 0, ""},
      {"https://host/a b", false, "", "", 0, ""},
      {"host/api", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.text);
    // ASSERT leaves the test at the first mismatch, so the dereferences of url below never run on
    // an empty optional.
    ASSERT_EQ(url.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->target, c.target) << c.text;
  }
}

// Port 443 on https is left out of text(), while 8080 and 81 are written; the IPv6 host, stored
// without brackets, gets them back.
TEST(ParseUrl, WritesTheAddressBackWithoutDefaultPorts) {
  EXPECT_EQ(parse_url("https://h.example:443/a?b")->text(), "https://h.example/a?b");
  EXPECT_EQ(parse_url("http://127.0.0.1:8080/x")->text(), "http://127.0.0.1:8080/x");
  EXPECT_EQ(parse_url("http://[::1]:81/")->text(), "http://[::1]:81/");
}

TEST(ResolveLocation, FollowsEveryKindOfReference) {
  // The base has the path /api/auth/login and a query, so a relative path replaces only the last
  // segment (login becomes me), and a bare query keeps the whole path but replaces x=1.
  const Url base = *parse_url("http://127.0.0.1:8000/api/auth/login?x=1");
  // The last case checks that a scheme appearing inside a query is not read as an absolute
  // reference.
  const std::pair<const char*, const char*> cases[] = {
      {"https://other.example/new", "https://other.example/new"},
      {"//other.example:81/p", "http://other.example:81/p"},
      {"/api/auth/me", "http://127.0.0.1:8000/api/auth/me"},
      {"me?y=2", "http://127.0.0.1:8000/api/auth/me?y=2"},
      {"?page=2", "http://127.0.0.1:8000/api/auth/login?page=2"},
      {"/a?u=http://x/", "http://127.0.0.1:8000/a?u=http://x/"},
  };
  for (const auto& [location, expected] : cases)
    EXPECT_EQ(resolve_location(base, location), expected) << location;
}

}  // namespace
}  // namespace taldrin
