// The session cookie file between client objects: written only by login,
// session cookies kept, expired ones neither written nor loaded.
#include <gtest/gtest.h>

#include <thread>

#include "support/local_taldrin.h"

namespace taldrin {
namespace {

// Builds a cookie with value "v" for 127.0.0.1. An empty expires makes it a session cookie.
Cookie cookie(const std::string& name, std::optional<std::int64_t> expires) {
  Cookie c;
  c.name = name;
  c.value = "v";
  c.domain = "127.0.0.1";
  c.path_spec = true;
  c.expires = expires;
  return c;
}

TEST(SessionFile, LoginWritesSessionAndLastingCookiesButNotExpiredOnes) {
  testing::LocalTaldrin local;
  local.server().add_cookie("lasting=1; Path=/; Max-Age=86400");
  auto client = local.client();
  // The cookie expired 10 s ago. Login must leave it out of the file, while the 86400 s cookie and
  // the session cookie are written.
  client->jar.set(cookie("stale", unix_now() - 10));
  client->login("demo", "demo");
  std::string file = testing::read_bytes(local.session_file());
  EXPECT_NE(file.find("taldrin_session="), std::string::npos);
  EXPECT_NE(file.find("lasting=1;"), std::string::npos);
  EXPECT_EQ(file.find("stale"), std::string::npos);

  auto restarted = local.client();
  // A second client loaded from the file sends both the session cookie and the lasting cookie.
  restarted->current_user();
  std::string sent = local.server().requests_to("/api/auth/me").back().header("Cookie");
  EXPECT_NE(sent.find("taldrin_session="), std::string::npos);
  EXPECT_NE(sent.find("lasting=1"), std::string::npos);
}

TEST(SessionFile, ExpiredCookiesInTheFileAreNotLoaded) {
  testing::LocalTaldrin local;
  CookieJar writer;
  writer.set(cookie("old", unix_now() - 10));
  writer.set(cookie("fresh", unix_now() + 3600));
  writer.set(cookie("session", std::nullopt));
  // Written as if the old cookie had still been valid then.
  ASSERT_TRUE(writer.save(local.session_file(), unix_now() - 100));
  // Loading checks against the current time, so "old" is dropped. "fresh" and the session cookie
  // are kept, in the order they were set.
  auto client = local.client();
  std::vector<std::string> names;
  for (const auto& c : client->jar.cookies()) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"fresh", "session"}));
}

TEST(SessionFile, OnlyLoginWritesTheFile) {
  testing::LocalTaldrin local;
  auto client = local.client();
  client->login("demo", "demo");
  const std::string after_login = testing::read_bytes(local.session_file());
  local.server().add_cookie("later=1; Path=/");
  client->library();
  // The cookie received after login is in the jar but not in the file, because only login saves.
  EXPECT_EQ(testing::read_bytes(local.session_file()), after_login);
  EXPECT_NE(client->jar.header_for(*parse_url(local.server().url() + "/")).find("later=1"),
            std::string::npos);
}

TEST(SessionFile, BrokenFileIsIgnored) {
  testing::LocalTaldrin local;
  // Unreadable content gives an empty jar, and current_user still answers null without throwing.
  testing::write_bytes(local.session_file(), "\x01\x02 not a cookie file");
  auto client = local.client();
  EXPECT_TRUE(client->jar.cookies().empty());
  EXPECT_TRUE(client->current_user().is_null());
}

// Threads share one client the way poll, request and sync threads do, while
// sign-ins save the store.
TEST(SessionFile, OneClientServesManyThreads) {
  testing::LocalTaldrin local;
  auto client = local.client();
  client->login("demo", "demo");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads run 8 iterations each. Thread 0 logs in again, thread 1 posts presence, thread
    // 2 reads the library and thread 3 sends one session.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        try {
          if (t == 0) client->login("demo", "demo");
          else if (t == 1) client->presence(1, Json::array());
          else if (t == 2) client->library();
          else client->send(1, Json::array({{{"title", "Hades"}, {"seconds", i}}}));
        } catch (const TaldrinError&) {
          // The counter is atomic because every thread may increment it.
          ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  // Only thread 3 sends sessions and only thread 1 posts presence, so 8 of each prove that no call
  // was lost.
  EXPECT_EQ(local.server().player_data(1)["sessions"].size(), 8u);
  EXPECT_EQ(local.server().requests_to("/api/players/1/presence").size(), 8u);
}

}  // namespace
}  // namespace taldrin
