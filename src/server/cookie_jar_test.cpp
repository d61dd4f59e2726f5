/*
 * Tests of CookieJar. Each passes a fixed clock value as now, so expiry depends only on the
 * offsets added to it. They cover replacement and header order, removal by an expired answer,
 * expiry at send time, and the saving and loading of the LWP file, including its exact bytes. They
 * also cover refusal of missing and Netscape-format files, real sample files, and take, header_for
 * and save running at once on four threads.
 */
#include "server/cookie_jar.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/files.h"
#include "support/test_env.h"
#include "support/wine.h"

namespace taldrin {
namespace {

constexpr std::int64_t JAR_NOW = 1700000000;
const Url LOGIN_URL = *parse_url("http://127.0.0.1:8000/api/auth/login");
const Url ME = *parse_url("http://127.0.0.1:8000/api/auth/me");

TEST(CookieJar, ReplacesByNameDomainAndPath) {
  CookieJar jar;
  // This leaves three distinct cookies, since the two named "a" differ in path.
  jar.take(LOGIN_URL, {"a=1; Path=/", "a=2; Path=/api", "b=3; Path=/"}, JAR_NOW);
  // a=9 replaces a=1 at "/", and set_locked moves it to the end behind b=3.
  jar.take(LOGIN_URL, {"a=9; Path=/"}, JAR_NOW);
  EXPECT_EQ(jar.cookies().size(), 3u);
  // Longer path first, then by age.
  EXPECT_EQ(jar.header_for(ME, JAR_NOW), "a=2; b=3; a=9");
  // "/other" lies outside "/api", so a=2 is left out.
  EXPECT_EQ(jar.header_for(*parse_url("http://127.0.0.1:8000/other"), JAR_NOW), "b=3; a=9");
}

TEST(CookieJar, ExpiredAnswerRemovesTheCookie) {
  CookieJar jar;
  jar.take(LOGIN_URL, {"a=1; Path=/", "b=2; Path=/"}, JAR_NOW);
  // Max-Age=0 and an Expires at the epoch both give an expiry at or before now, so each answer
  // replaces its namesake and is then popped.
  jar.take(LOGIN_URL, {"a=gone; Path=/; Max-Age=0", "b=x; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, JAR_NOW);
  EXPECT_TRUE(jar.cookies().empty());
  EXPECT_EQ(jar.header_for(ME, JAR_NOW), "");
}

TEST(CookieJar, OnlyUnexpiredCookiesAreSent) {
  CookieJar jar;
  jar.take(LOGIN_URL, {"short=1; Path=/; Max-Age=10", "long=2; Path=/; Max-Age=1000"}, JAR_NOW);
  EXPECT_EQ(jar.header_for(ME, JAR_NOW + 5), "short=1; long=2");
  // expired uses <=, so at exactly now+10 the Max-Age=10 cookie no longer fits.
  EXPECT_EQ(jar.header_for(ME, JAR_NOW + 10), "long=2");
}

TEST(CookieJar, SaveAndLoadKeepSessionCookiesAndDropExpiredOnes) {
  testing::TempDir dir;
  const auto file = dir.path() / "session.txt";
  CookieJar jar;
  jar.take(LOGIN_URL, {"session=abc; Path=/; HttpOnly", "persist=\"q\\\"x\"; Path=/; Max-Age=3600",
                  "soon=1; Path=/; Max-Age=10"},
           JAR_NOW);
  // The session cookie has no expiry, so it is still written and marked "discard".
  ASSERT_TRUE(jar.save(file, JAR_NOW + 20));  // "soon" has run out by then
  // The owner-only check is not made under Wine.
  if (!testing::running_under_wine()) EXPECT_TRUE(is_owner_only(file));
  const std::string text = testing::read_bytes(file);
  EXPECT_EQ(text.rfind("#LWP-Cookies-2.0\n", 0), 0u);
  EXPECT_NE(text.find("session=abc; path=\"/\"; domain=\"127.0.0.1\"; path_spec; discard; HttpOnly=None; version=0"),
            std::string::npos);
  EXPECT_EQ(text.find("soon"), std::string::npos);

  CookieJar loaded;
  ASSERT_TRUE(loaded.load(file, JAR_NOW + 20));
  EXPECT_EQ(loaded.header_for(ME, JAR_NOW + 20), "session=abc; persist=\"q\\\"x\"");
  CookieJar later;
  // persist's Max-Age of 3600 runs out before now+4000, so load skips it; the session cookie, with
  // no expiry, loads at any time.
  ASSERT_TRUE(later.load(file, JAR_NOW + 4000));  // "persist" expired meanwhile
  EXPECT_EQ(later.header_for(ME, JAR_NOW + 4000), "session=abc");
}

// The bytes Python's http.cookiejar.LWPCookieJar saves for the same answer
// (taken from a real run), so either program can read the other's file.
TEST(CookieJar, SavedFileIsWhatPythonWrites) {
  testing::TempDir dir;
  const auto file = dir.path() / "session.txt";
  CookieJar jar;
  jar.take(LOGIN_URL, {"taldrin_session=abc123; Path=/; HttpOnly; SameSite=Lax"}, JAR_NOW);
  ASSERT_TRUE(jar.save(file, JAR_NOW));
  EXPECT_EQ(testing::read_bytes(file),
            "#LWP-Cookies-2.0\n"
            "Set-Cookie3: taldrin_session=abc123; path=\"/\"; domain=\"127.0.0.1\"; path_spec; "
            "discard; HttpOnly=None; SameSite=Lax; version=0\n");
  CookieJar loaded;
  ASSERT_TRUE(loaded.load(file, JAR_NOW));
  // Loading and saving again must keep HttpOnly and SameSite, so the kept attributes in rest
  // survive a round trip.
  ASSERT_TRUE(loaded.save(file, JAR_NOW));
  EXPECT_NE(testing::read_bytes(file).find("; HttpOnly=None; SameSite=Lax;"), std::string::npos);
}

TEST(CookieJar, LoadIgnoresMissingAndForeignFiles) {
  testing::TempDir dir;
  CookieJar jar;
  EXPECT_FALSE(jar.load(dir.path() / "missing.txt"));
  testing::write_bytes(dir.path() / "netscape.txt", "# Netscape HTTP Cookie File\nh\tFALSE\t/\tFALSE\t0\ta\tb\n");
  // Netscape text is not the LWP form, so parsing fails, load returns false and nothing is added.
  EXPECT_FALSE(jar.load(dir.path() / "netscape.txt"));
  EXPECT_TRUE(jar.cookies().empty());
}

TEST(CookieJar, RealSamplesLoadWithTheirExpiryRespected) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  CookieJar python;
  ASSERT_TRUE(python.load(testing::real_fixtures_dir() / "cookies" / "jdoegmailcom"));
  EXPECT_EQ(python.cookies().size(), 4u);
  EXPECT_EQ(python.header_for(*parse_url("https://www.icloud.com/"), JAR_NOW).substr(0, 33),
            "X-APPLE-UNIQUE-CLIENT-ID=\"Cw==\"; ");
  EXPECT_EQ(python.header_for(*parse_url("http://www.icloud.com/"), JAR_NOW), "");  // secure only

  const auto perl = testing::real_fixtures_dir() / "cookies" / "cookies.lwp";
  CookieJar now, back_then;
  ASSERT_TRUE(now.load(perl));
  EXPECT_TRUE(now.cookies().empty());  // expired in 2020
  // With now set before the sample's expiry, its cookie loads and fits the request.
  ASSERT_TRUE(back_then.load(perl, 1577836800));
  EXPECT_EQ(back_then.header_for(*parse_url("https://app.secaas.dev/x"), 1577836800),
            "route=1588714756.745.39.861504");
}

// One store shared by threads that take answers, build headers and save.
TEST(CookieJar, IsSafeForConcurrentUse) {
  testing::TempDir dir;
  CookieJar jar;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        jar.take(LOGIN_URL, {"c" + std::to_string(t) + "=" + std::to_string(i) + "; Path=/"}, JAR_NOW);
        jar.header_for(ME, JAR_NOW);
        if (i % 50 == 0) jar.save(dir.path() / "session.txt", JAR_NOW);
      }
    });
  }
  for (auto& th : threads) th.join();
  auto cookies = jar.cookies();
  // Each thread sets one name, c0 to c3, at "/", and every take replaces the thread's last value,
  // so four cookies remain, each holding the final i of 199.
  ASSERT_EQ(cookies.size(), 4u);
  for (const auto& c : cookies) EXPECT_EQ(c.value, "199") << c.name;
}

}  // namespace
}  // namespace taldrin
