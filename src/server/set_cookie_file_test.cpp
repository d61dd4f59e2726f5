// Set-Cookie headers a hostile or broken server may send, through the store
// and the session file: what is saved must load back the same, so a server
// can never smuggle a path, domain or flag into the file through a strange
// attribute or cookie name.
#include <gtest/gtest.h>

#include "server/cookie_jar.h"
#include "server/set_cookie.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

constexpr std::int64_t FILE_NOW = 1700000000;

struct HostileHeader {
  const char* header;
  bool kept;  // whether the store takes a cookie at all
};

TEST(SetCookieFile, WhatIsSavedLoadsBackTheSame) {
  const Url url = *parse_url("https://taldrin.example.org/api/auth/login");
  const Url other = *parse_url("https://andere.example.net/");
  const HostileHeader cases[] = {
      // Found by fuzzing: an attribute name with a blank inside came back as "path".
      {"a=b; path=/api; x path=/elsewhere", true},
      {"a=b; x domain=\".example.net\"", true},
      {"a=b; domain_dot; path_spec; discard", true},
      {"a=b; Max\x0f\x0f path=/ap\x0f=-1; HttpOnly", true},
      {"a=b; we\"ird=1; sem,i=2", true},
      {"a b=c", false},
      {"a,b=c; path=/", false},
      {"\"a\"=c", false},
      {"a=\"quoted \\\" value\"; SameSite=Lax", true},
      {"a=\x01\x7f\xff; Path=/api", true},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    CookieJar jar;
    jar.take(url, {c.header}, FILE_NOW);
    EXPECT_EQ(jar.cookies().size(), c.kept ? 1u : 0u) << c.header;
    ASSERT_TRUE(jar.save(dir.path() / "session.txt", FILE_NOW));
    CookieJar again;
    ASSERT_TRUE(again.load(dir.path() / "session.txt", FILE_NOW)) << c.header;
    const std::vector<Cookie> saved = jar.cookies(), loaded = again.cookies();
    ASSERT_EQ(loaded.size(), saved.size()) << c.header;
    for (size_t i = 0; i < saved.size(); ++i) {
      const Cookie &a = saved[i], &b = loaded[i];
      EXPECT_EQ(std::tie(a.name, a.value, a.domain, a.path, a.path_spec, a.domain_dot, a.secure, a.expires),
                std::tie(b.name, b.value, b.domain, b.path, b.path_spec, b.domain_dot, b.secure, b.expires))
          << c.header;
    }
    EXPECT_EQ(again.header_for(url, FILE_NOW), jar.header_for(url, FILE_NOW)) << c.header;
    EXPECT_EQ(again.header_for(other, FILE_NOW), "") << c.header;
  }
}

}  // namespace
}  // namespace taldrin
