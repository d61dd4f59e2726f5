#include "epic/epic_login.h"

#include <gtest/gtest.h>

#include <thread>

#include "epic/epic_settings.h"
#include "support/epic_env.h"
#include "support/http_receiver.h"
#include "support/window_world.h"

namespace taldrin {
namespace {

using namespace std::chrono_literals;
using testing::WindowWorld;

TEST(EpicLoginCode, PatternTable) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  } cases[] = {
      {R"({"authorizationCode": "a1b2c3"})", "a1b2c3"},
      {R"("authorizationCode":"x")", "x"},
      {"\"authorizationCode\"  :\t \"mit blank\"", "mit blank"},
      {"\"authorizationCode\"\n:\n\"zeile\"", "zeile"},
      {R"({"authorizationCode": null})", std::nullopt},
      {R"({"authorizationCode": ""})", std::nullopt},
      {R"({authorizationCode: "ohne"})", std::nullopt},
      {R"("AuthorizationCode": "gross")", std::nullopt},
      {R"({"redirectUrl": "https://localhost/?code=u", "authorizationCode": "c9", "exchangeCode": "e"})",
       "c9"},
      {R"("authorizationCode": null, "authorizationCode": "zweiter")", "zweiter"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(_epic_code_in(c.text), c.code) << c.text;
}

TEST(EpicLoginCode, HandOverBodyIsOneObjectWithTheCode) {
  EXPECT_EQ(_epic_handover_body("a1b2"), R"({"code": "a1b2"})");
  EXPECT_EQ(_epic_handover_body("\xC3\xBC\"x"), R"({"code": "\u00fc\"x"})");
}

// A watcher world whose clock moves only when the watcher waits.
struct FakeWatch {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::function<Json()>> pages;  // one per look, the last repeats
  int looks = 0;
  int destroys = 0;
  int looks_at_destroy = -1;
  bool destroy_throws = false;

  EpicWatchWorld world() {
    return {[this] { return now; }, [this](std::chrono::steady_clock::duration d) { now += d; },
            [this] {
              auto& page = pages[std::min<size_t>(looks, pages.size() - 1)];
              ++looks;
              return page();
            },
            [this] {
              ++destroys;
              looks_at_destroy = looks;
              if (destroy_throws) throw std::runtime_error("schon zu");
            }};
  }
};

Json text(const std::string& t) { return t; }

class EpicWatchTest : public ::testing::Test {
 protected:
  testing::ScopedProfile profile_;
};

TEST_F(EpicWatchTest, GivesUpAfterSixHundredSecondsQuietly) {
  FakeWatch fake;
  fake.pages = {[] { return text(R"({"authorizationCode": null})"); }};
  EXPECT_EQ(_epic_watch(testing::closed_local_address(), fake.world()), std::nullopt);
  EXPECT_EQ(fake.looks, 600);
  EXPECT_EQ(fake.destroys, 1);
  EXPECT_TRUE(WindowWorld::log_messages().empty());
}

TEST_F(EpicWatchTest, HandsTheCodeOverThenClosesTheWindow) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", R"({"ok": true, "account": "Spieler"})"};
  });
  FakeWatch fake;
  fake.pages = {[]() -> Json { throw std::runtime_error("Seite lädt"); },
                [] { return Json(nullptr); },
                [] { return text("Bitte anmelden\n{\"authorizationCode\": null}"); },
                [&] {
                  EXPECT_TRUE(control.requests().empty());
                  return text("{\"authorizationCode\" : \"c0de42\", \"sid\": null}");
                }};
  EXPECT_EQ(_epic_watch(control.url() + "/", fake.world()), "c0de42");
  EXPECT_EQ(fake.looks, 4);
  EXPECT_EQ(fake.destroys, 1);
  auto posts = control.requests();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].target, "/epic");
  EXPECT_EQ(posts[0].content_type, "application/json");
  EXPECT_EQ(posts[0].body, R"({"code": "c0de42"})");
  EXPECT_TRUE(WindowWorld::log_messages().empty());
}

TEST_F(EpicWatchTest, ARefusedHandOverIsLoggedAndTheWindowClosesAllTheSame) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{400, "application/json", R"({"error": "Epic lehnt den Code ab"})"};
  });
  FakeWatch fake;
  fake.destroy_throws = true;
  fake.pages = {[] { return text(R"({"authorizationCode": "alt"})"); }};
  EXPECT_EQ(_epic_watch(control.url(), fake.world()), "alt");
  EXPECT_EQ(fake.destroys, 1);
  EXPECT_EQ(WindowWorld::log_messages(),
            std::vector<std::string>{"Code konnte nicht übergeben werden: HTTP 400"});
}

TEST_F(EpicWatchTest, AControlServerThatIsGoneIsLogged) {
  FakeWatch fake;
  fake.pages = {[] { return text(R"({"authorizationCode": "spaet"})"); }};
  _epic_watch(testing::closed_local_address(), fake.world());
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Code konnte nicht übergeben werden: ", 0), 0u) << messages[0];
  EXPECT_GT(messages[0].size(), std::string("Code konnte nicht übergeben werden: ").size());
  EXPECT_EQ(fake.destroys, 1);
}

// The slot of the sign-in process, with the stand-in as the program.
class EpicStartTest : public ::testing::Test {
 protected:
  // The slot outlives the test: its process must have ended before the next.
  void TearDown() override {
    testing::write_bytes(world.release(), "");
    for (const auto& run : world.runs()) {
      EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(run.pid); }));
    }
  }
  bool runs_are(size_t n) { return testing::wait_until([&] { return world.runs().size() == n; }); }

  WindowWorld world;
  testing::ScopedEnv mode_{"TALDRIN_STAND_IN_MODE", "wait"};
  const std::filesystem::path own = testing::stand_in_exe();
};

constexpr const char* UI_URL = "http://127.0.0.1:8765";

TEST_F(EpicStartTest, OneSignInProcessAtATime) {
  start_epic_login(UI_URL, own);
  start_epic_login(UI_URL, own);
  ASSERT_TRUE(runs_are(1));
  const auto first = world.runs()[0];
  EXPECT_EQ(first.args, (std::vector<std::string>{"--epic-login", UI_URL}));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(world.runs().size(), 1u);

  testing::write_bytes(world.release(), "");
  ASSERT_TRUE(testing::wait_until([&] { return !testing::process_alive(first.pid); }));
  std::filesystem::remove(world.release());
  start_epic_login(UI_URL, own);
  ASSERT_TRUE(runs_are(2));
  EXPECT_NE(world.runs()[1].pid, first.pid);
}

TEST_F(EpicStartTest, AFailedStartOpensTheSignInPageInTheBrowser) {
#ifndef _WIN32
  world.install_command("xdg-open");
#endif
  start_epic_login(UI_URL, world.bin() / "fehlt");
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Epic-Anmeldung ließ sich nicht öffnen (Programm konnte nicht gestartet werden: ", 0), 0u)
      << messages[0];
  const std::string end = ") — nutze den Browser.";
  EXPECT_EQ(messages[0].substr(messages[0].size() - end.size()), end);
#ifndef _WIN32
  ASSERT_TRUE(runs_are(1));
  EXPECT_EQ(world.runs()[0].args, std::vector<std::string>{epic_login_url()});
#endif
}

}  // namespace
}  // namespace taldrin
