/*
 * Checks parse_set_cookie and cookie_fits with tables of cases against the fixed clock NOW,
 * printing the address or header beside each failure. The cases cover how a stored domain and path
 * are derived or refused, how value, flags, expiry and further attributes are read, how Max-Age
 * and Expires interact, and which request addresses a stored cookie fits by host, path, scheme,
 * expiry and port.
 */
#include "server/set_cookie.h"

#include <gtest/gtest.h>

#include "server/cookie_time.h"

namespace taldrin {
namespace {

// A fixed clock makes every derived expiry exact: Max-Age=60 must give NOW + 60, that is
// 1700000060.
constexpr std::int64_t NOW = 1700000000;

struct SetCase {
  const char* from;    // the answering address
  const char* header;  // the Set-Cookie value
  // A nullptr domain means parse_set_cookie must return nullopt; the path is then not read.
  const char* domain;  // stored domain, nullptr when refused
  const char* path;
};

// Without Path the stored path is the request's folder without its final slash, so /api/auth/login
// gives "/api/auth", and a Path not starting with "/" counts as missing ("/x/y" gives "/x"). A
// Domain is lowercased and stored with a leading dot, even when it equals the host, and is refused
// unless the host ends in it at a dot boundary: ple.org fails for a.example.org. IP addresses and
// localhost keep no dot.
TEST(SetCookie, DomainAndPathFollowTheCookieRules) {
  const SetCase cases[] = {
      {"https://a.example.org/api/auth/login", "s=1", "a.example.org", "/api/auth"},
      {"https://a.example.org/", "s=1", "a.example.org", "/"},
      {"https://a.example.org/login", "s=1; Path=/", "a.example.org", "/"},
      {"https://a.example.org/x/y", "s=1; Path=relative", "a.example.org", "/x"},
      {"https://a.example.org/", "s=1; Domain=example.org", ".example.org", "/"},
      {"https://a.example.org/", "s=1; Domain=.Example.ORG", ".example.org", "/"},
      {"https://a.example.org/", "s=1; Domain=a.example.org", ".a.example.org", "/"},
      {"https://a.example.org/", "s=1; Domain=other.org", nullptr, nullptr},
      {"https://a.example.org/", "s=1; Domain=b.a.example.org", nullptr, nullptr},
      {"https://a.example.org/", "s=1; Domain=org", nullptr, nullptr},
      {"https://a.example.org/", "s=1; Domain=ple.org", nullptr, nullptr},
      {"http://127.0.0.1:8000/", "s=1; Domain=127.0.0.1", "127.0.0.1", "/"},
      {"http://127.0.0.1:8000/", "s=1; Domain=0.0.1", nullptr, nullptr},
      {"http://localhost:8000/", "s=1; Domain=localhost", "localhost", "/"},
      {"https://a.example.org/", "=1", nullptr, nullptr},
      {"https://a.example.org/", "novalue", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Every "from" address here must parse, because the result of parse_url is dereferenced
    // unchecked.
    auto cookie = parse_set_cookie(c.header, *parse_url(c.from), NOW);
    // ASSERT ends the test at the first wrong acceptance, so domain and path are compared only for
    // cookies that both sides accept.
    ASSERT_EQ(cookie.has_value(), c.domain != nullptr) << c.from << " " << c.header;
    if (!cookie) continue;
    EXPECT_EQ(cookie->domain, c.domain) << c.header;
    EXPECT_EQ(cookie->path, c.path) << c.header;
  }
}

// Blanks around name and value are trimmed, but a quoted value keeps its quotes. Expires becomes
// seconds through utc_seconds, Path sets path_spec, Secure becomes a flag, and HttpOnly and
// SameSite land in rest in header order.
TEST(SetCookie, ReadsValueFlagsExpiryAndFurtherAttributes) {
  auto c = parse_set_cookie(
      " sid = \"a b\" ; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Secure; HttpOnly; SameSite=Lax; "
      "Path=/api",
      *parse_url("https://h.example/"), NOW);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "sid");
  EXPECT_EQ(c->value, "\"a b\"");
  EXPECT_TRUE(c->secure);
  EXPECT_TRUE(c->path_spec);
  EXPECT_EQ(c->expires, utc_seconds(2021, 6, 9, 10, 18, 14));
  ASSERT_EQ(c->rest.size(), 2u);
  EXPECT_EQ(c->rest[0].first, "HttpOnly");
  EXPECT_EQ(c->rest[1], (std::pair<std::string, std::optional<std::string>>("SameSite", "Lax")));
}

// Max-Age overrides Expires whichever comes first. Zero or negative gives expires 0, a moment
// already past. An unreadable Max-Age or Expires leaves no expiry at all.
TEST(SetCookie, MaxAgeWinsOverExpiresInEitherOrder) {
  const Url url = *parse_url("http://h.example/");
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"a=1; Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT", NOW + 60},
      {"a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=60", NOW + 60},
      {"a=1; Max-Age=0", 0},
      {"a=1; Max-Age=-5", 0},
      {"a=1; Max-Age=abc", std::nullopt},
      {"a=1; Expires=garbage", std::nullopt},
      {"a=1", std::nullopt},
  };
  // The result is dereferenced unchecked, so every header here must be accepted.
  for (const auto& [header, expires] : cases)
    EXPECT_EQ(parse_set_cookie(header, url, NOW)->expires, expires) << header;
}

struct FitCase {
  const char* domain;
  const char* path;
  bool secure;
  std::optional<std::int64_t> expires;
  // nullptr leaves the cookie's port unset; otherwise a comma-separated list of allowed ports.
  const char* port;
  const char* to;
  bool fits;
};

// A domain without a dot fits only that exact host; with a dot it fits the host itself and its
// subdomains, but not "xh.example". Path "/api" fits "/api" and "/api/me" but not "/apix". Secure
// needs https. An expiry of NOW - 1 is refused and NOW + 1 fits. Domains compare without regard to
// case.
TEST(CookieFits, HostPathSchemeExpiryAndPort) {
  const FitCase cases[] = {
      {"h.example", "/", false, std::nullopt, nullptr, "http://h.example/x", true},
      {"h.example", "/", false, std::nullopt, nullptr, "http://sub.h.example/x", false},
      {".h.example", "/", false, std::nullopt, nullptr, "http://sub.h.example/x", true},
      {".h.example", "/", false, std::nullopt, nullptr, "http://h.example/x", true},
      {".h.example", "/", false, std::nullopt, nullptr, "http://xh.example/x", false},
      {"h.example", "/api", false, std::nullopt, nullptr, "http://h.example/api", true},
      {"h.example", "/api", false, std::nullopt, nullptr, "http://h.example/api/me", true},
      {"h.example", "/api", false, std::nullopt, nullptr, "http://h.example/apix", false},
      {"h.example", "/api/", false, std::nullopt, nullptr, "http://h.example/api/me", true},
      {"h.example", "/", true, std::nullopt, nullptr, "http://h.example/", false},
      {"h.example", "/", true, std::nullopt, nullptr, "https://h.example/", true},
      {"h.example", "/", false, NOW - 1, nullptr, "http://h.example/", false},
      {"h.example", "/", false, NOW + 1, nullptr, "http://h.example/", true},
      {"h.example", "/", false, std::nullopt, "80,8080", "http://h.example:8080/", true},
      {"h.example", "/", false, std::nullopt, "80,8080", "http://h.example:8081/", false},
      {"H.Example", "/", false, std::nullopt, nullptr, "http://h.example/", true},
  };
  for (const auto& c : cases) {
    Cookie cookie;
    cookie.name = "a";
    cookie.domain = c.domain;
    cookie.path = c.path;
    cookie.secure = c.secure;
    cookie.expires = c.expires;
    // The port is assigned only when given, so the other cases test a cookie whose port is left at
    // its default.
    if (c.port) cookie.port = c.port;
    EXPECT_EQ(cookie_fits(cookie, *parse_url(c.to), NOW), c.fits)
        << c.domain << " " << c.path << " -> " << c.to;
  }
}

}  // namespace
}  // namespace taldrin
