/*
 * Tests the Epic sign-in helpers: taking an authorization code out of page text, working out an
 * address's origin, accepting a code only from the expected origin, building the hand-over body,
 * the watch loop that reads a window and posts the code to the control server, and starting the
 * sign-in process. The watch tests drive `_epic_watch` through FakeWatch, whose clock moves only
 * when the watcher sleeps, so a long timeout runs at once and page reads follow a scripted list.
 * HttpReceiver records what reaches the control address and WindowWorld collects log lines, so
 * each test checks both the hand-over and what was logged. EpicStartTest launches real child
 * processes, and each of them must have ended in TearDown before the next test starts.
 */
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

// The expected origin, passed both to the page check and to the watcher; `text()` tags page
// contents with it so they count as Epic's own page.
constexpr const char* EPIC_PAGE_ORIGIN = "https://www.epicgames.com";

// Each row pairs page text with the code it should yield. The key must be quoted and match case
// exactly, and any white space, vertical tab and form feed included, may stand around the colon. A
// null, empty or unclosed value, or a key with no value, yields nothing, but a later key is still
// found after an earlier null one.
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
      {"\"authorizationCode\"\v:\f\"steuer\"", "steuer"},
      {R"("authorizationCode": "offen)", std::nullopt},
      {R"("authorizationCode")", std::nullopt},
      {R"("authorizationCode": )", std::nullopt},
      {"", std::nullopt},
  };
  // The row's text is streamed into the failure message so a broken row names itself.
  for (const auto& c : cases) EXPECT_EQ(_epic_code_in(c.text), c.code) << c.text;
}

// A hostile page can make its text as long as it likes: the search neither
// recurses with it nor takes a quoted text past the cap for a code.
TEST(EpicLoginCode, LongTextsAreSearchedFlatAndCodesCapped) {
  // A code of exactly EPIC_CODE_MAX_CHARS characters is accepted and one character more is
  // rejected, so the cap is inclusive.
  const std::string longest(EPIC_CODE_MAX_CHARS, 'c');
  EXPECT_EQ(_epic_code_in("{\"authorizationCode\": \"" + longest + "\"}"), longest);
  EXPECT_EQ(_epic_code_in("{\"authorizationCode\": \"" + longest + "c\"}"), std::nullopt);
  const std::string flood(200000, 'x');
  // An over-long quoted value is rejected, not cut down, and an unclosed one yields nothing.
  EXPECT_EQ(_epic_code_in("\"authorizationCode\": \"" + flood + "\""), std::nullopt);
  EXPECT_EQ(_epic_code_in("\"authorizationCode\": \"" + flood), std::nullopt);
  // The search goes on past a rejected long value and finds a later good key; it also finds a key
  // that follows a long prefix.
  EXPECT_EQ(_epic_code_in("\"authorizationCode\": \"" + flood + "\", \"authorizationCode\": \"echt\""), "echt");
  EXPECT_EQ(_epic_code_in(flood + R"("authorizationCode": "hinten")"), "hinten");
}

// An origin is the lower-cased scheme and host, with a port only when it differs from the scheme's
// default (443 for https, 80 for http). Path, query and fragment are dropped, and text that is not
// an address gives "".
TEST(EpicLoginCode, OriginOfAnAddress) {
  struct Case {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://www.epicgames.com", "https://www.epicgames.com"},
      {"https://www.EpicGames.com/id/login?x=1", "https://www.epicgames.com"},
      {"https://www.epicgames.com:443/", "https://www.epicgames.com"},
      {"https://www.epicgames.com:8443/", "https://www.epicgames.com:8443"},
      {"http://127.0.0.1:8080#x", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      {"keine adresse", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(_origin_of(c.url), c.origin) << c.url;
}

// Only Epic's own page may hand a code over; any other page the window is
// led to (a link, a redirect) is not read at all.
TEST(EpicLoginCode, OnlyACodeOnEpicsOwnPageCounts) {
  // The page check receives a pair of [origin, text], in the shape that `text()` below builds.
  const std::string text = R"({"authorizationCode": "c0de"})";
  EXPECT_EQ(_epic_code_on_page(Json::array({EPIC_PAGE_ORIGIN, text}), EPIC_PAGE_ORIGIN), "c0de");
  // Rejected shapes: another origin, a host that only begins with Epic's, the literal "null", an
  // empty origin, a bare string instead of a pair, a pair with no text, and text that is not a
  // string.
  for (const Json& seen : {Json::array({"https://evil.example", text}),
                           Json::array({"https://www.epicgames.com.evil.example", text}),
                           Json::array({"null", text}), Json::array({"", text}), Json(text),
                           Json::array({EPIC_PAGE_ORIGIN}), Json::array({EPIC_PAGE_ORIGIN, 5})}) {
    EXPECT_EQ(_epic_code_on_page(seen, EPIC_PAGE_ORIGIN), std::nullopt) << seen;
  }
  // An empty expected origin matches nothing, not even an empty seen origin, so an unset origin
  // cannot let every page through.
  EXPECT_EQ(_epic_code_on_page(Json::array({"", text}), ""), std::nullopt);
}

// The body is one JSON object with a single "code" member.
TEST(EpicLoginCode, HandOverBodyIsOneObjectWithTheCode) {
  EXPECT_EQ(_epic_handover_body("a1b2"), R"({"code": "a1b2"})");
  EXPECT_EQ(_epic_handover_body("\xC3\xBC\"x"), R"({"code": "\u00fc\"x"})");
}

// A watcher world whose clock moves only when the watcher waits.
struct FakeWatch {
  // Starts at the clock's epoch and is advanced only by the sleep callback.
  std::chrono::steady_clock::time_point now{};
  std::vector<std::function<Json()>> pages;  // one per look, the last repeats
  // Incremented before the page runs, so a page that throws still counts as a look.
  int looks = 0;
  int destroys = 0;
  // -1 until the window is destroyed, then the number of looks made at that moment.
  int looks_at_destroy = -1;
  // Makes the destroy callback throw after it has counted, to check the watcher survives a failing
  // close.
  bool destroy_throws = false;

  // Builds the four callbacks in the order the world takes them: clock, sleep, page read, window
  // destroy. They capture `this`, so the FakeWatch must outlive every use of the world it returns.
  EpicWatchWorld world() {
    return {[this] { return now; }, [this](std::chrono::steady_clock::duration d) { now += d; },
            [this] {
              // Precondition: `pages` is not empty, since the index is clamped to size() - 1.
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

// What the page script sees on Epic's own page showing `t`.
Json text(const std::string& t) { return Json::array({EPIC_PAGE_ORIGIN, t}); }

class EpicWatchTest : public ::testing::Test {
 protected:
  testing::ScopedProfile profile_;
};

// Every page shows a null code, so the watcher reads until its time runs out: 600 looks on the
// fake clock, one destroy, and no log line, because giving up is not treated as an error.
TEST_F(EpicWatchTest, GivesUpAfterSixHundredSecondsQuietly) {
  FakeWatch fake;
  fake.pages = {[] { return text(R"({"authorizationCode": null})"); }};
  EXPECT_EQ(_epic_watch(testing::closed_local_address(), EPIC_PAGE_ORIGIN, fake.world()), std::nullopt);
  EXPECT_EQ(fake.looks, 600);
  EXPECT_EQ(fake.destroys, 1);
  EXPECT_TRUE(WindowWorld::log_messages().empty());
}

TEST_F(EpicWatchTest, HandsTheCodeOverThenClosesTheWindow) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", R"({"ok": true, "account": "Spieler"})"};
  });
  FakeWatch fake;
  // Scripted pages: a read that throws while loading, a null result, a page whose code is null,
  // then the code. The first three must be passed over silently.
  fake.pages = {[]() -> Json { throw std::runtime_error("Seite lädt"); },
                [] { return Json(nullptr); },
                [] { return text("Bitte anmelden\n{\"authorizationCode\": null}"); },
                [&] {
                  // Proves nothing is posted before a code has actually been seen.
                  EXPECT_TRUE(control.requests().empty());
                  return text("{\"authorizationCode\" : \"c0de42\", \"sid\": null}");
                }};
  // Sets the control key that the watcher must send with its POST; the receiver records it as
  // control_key.
  testing::ScopedControlKey key;
  // The trailing slash on the control address still leads to the target "/epic".
  EXPECT_EQ(_epic_watch(control.url() + "/", EPIC_PAGE_ORIGIN, fake.world()), "c0de42");
  // Four looks: reading stops as soon as a code is found, and the window is then destroyed once.
  EXPECT_EQ(fake.looks, 4);
  EXPECT_EQ(fake.destroys, 1);
  auto posts = control.requests();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].target, "/epic");
  EXPECT_EQ(posts[0].content_type, "application/json");
  EXPECT_EQ(posts[0].body, R"({"code": "c0de42"})");
  EXPECT_EQ(posts[0].control_key, key.key());
  EXPECT_TRUE(WindowWorld::log_messages().empty());
}

TEST_F(EpicWatchTest, ACodeOnAnotherSiteIsPassedOver) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", R"({"ok": true, "account": "Spieler"})"};
  });
  FakeWatch fake;
  // The first page carries a code, but from another origin, so it is ignored and only the second
  // page's code is posted.
  fake.pages = {[] { return Json::array({"https://evil.example", R"({"authorizationCode": "fremd"})"}); },
                [] { return text(R"({"authorizationCode": "echt"})"); }};
  EXPECT_EQ(_epic_watch(control.url(), EPIC_PAGE_ORIGIN, fake.world()), "echt");
  ASSERT_EQ(control.requests().size(), 1u);
  EXPECT_EQ(control.requests()[0].body, R"({"code": "echt"})");
}

// Once the tracker has ended, some other program may listen at its address:
// the code and the key go nowhere.
TEST_F(EpicWatchTest, NothingIsHandedOverOnceTheTrackerHasEnded) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", R"({"ok": true, "account": "Spieler"})"};
  });
  FakeWatch fake;
  fake.pages = {[] { return text(R"({"authorizationCode": "spaet"})"); }};
  EpicWatchWorld world = fake.world();
  // With the tracker reported as ended, the code is still returned but nothing is posted, and the
  // reason is logged.
  world.tracker_runs = [] { return false; };
  EXPECT_EQ(_epic_watch(control.url(), EPIC_PAGE_ORIGIN, world), "spaet");
  EXPECT_TRUE(control.requests().empty());
  EXPECT_EQ(fake.destroys, 1);
  EXPECT_EQ(WindowWorld::log_messages(),
            std::vector<std::string>{"Code konnte nicht übergeben werden: der Tracker läuft nicht mehr"});
}

TEST_F(EpicWatchTest, ARefusedHandOverIsLoggedAndTheWindowClosesAllTheSame) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{400, "application/json", R"({"error": "Epic lehnt den Code ab"})"};
  });
  FakeWatch fake;
  // The destroy callback throws here, yet the watcher still returns the code and counts a single
  // destroy.
  fake.destroy_throws = true;
  fake.pages = {[] { return text(R"({"authorizationCode": "alt"})"); }};
  EXPECT_EQ(_epic_watch(control.url(), EPIC_PAGE_ORIGIN, fake.world()), "alt");
  EXPECT_EQ(fake.destroys, 1);
  // The log names only the status, not the error text in the answer's body.
  EXPECT_EQ(WindowWorld::log_messages(),
            std::vector<std::string>{"Code konnte nicht übergeben werden: HTTP 400"});
}

TEST_F(EpicWatchTest, AControlServerThatIsGoneIsLogged) {
  FakeWatch fake;
  fake.pages = {[] { return text(R"({"authorizationCode": "spaet"})"); }};
  _epic_watch(testing::closed_local_address(), EPIC_PAGE_ORIGIN, fake.world());
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 1u);
  // rfind(prefix, 0) == 0 is a prefix test; the next check requires some reason text after the
  // fixed prefix.
  EXPECT_EQ(messages[0].rfind("Code konnte nicht übergeben werden: ", 0), 0u) << messages[0];
  EXPECT_GT(messages[0].size(), std::string("Code konnte nicht übergeben werden: ").size());
  EXPECT_EQ(fake.destroys, 1);
}

// The slot of the sign-in process, with the stand-in as the program.
class EpicStartTest : public ::testing::Test {
 protected:
  // The slot outlives the test: its process must have ended before the next.
  void TearDown() override {
    // Writing the release file is what lets a child started in wait mode end.
    testing::write_bytes(world.release(), "");
    for (const auto& run : world.runs()) {
      EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(run.pid); }));
    }
  }
  // Polls because children record their runs asynchronously; true once exactly n runs are seen.
  bool runs_are(size_t n) { return testing::wait_until([&] { return world.runs().size() == n; }); }

  WindowWorld world;
  // Wait mode keeps each launched child alive until the release file is written.
  testing::ScopedEnv mode_{"TALDRIN_STAND_IN_MODE", "wait"};
  const std::filesystem::path own = testing::stand_in_exe();
};

constexpr const char* UI_URL = "http://127.0.0.1:8765";

TEST_F(EpicStartTest, OneSignInProcessAtATime) {
  testing::ScopedControlKey key;
  start_epic_login(UI_URL, own);
  // A second start while the first child lives must not launch another process.
  start_epic_login(UI_URL, own);
  ASSERT_TRUE(runs_are(1));
  const auto first = world.runs()[0];
  // The key reaches the child through its environment, never its command line.
  EXPECT_EQ(first.args, (std::vector<std::string>{"--epic-login", UI_URL}));
  EXPECT_EQ(first.control_key, key.key());
  // Gives a stray second run time to appear before its absence is checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(world.runs().size(), 1u);

  // Releases the first child and waits for it to exit, then removes the release file so the next
  // child waits instead of ending at once.
  testing::write_bytes(world.release(), "");
  ASSERT_TRUE(testing::wait_until([&] { return !testing::process_alive(first.pid); }));
  std::filesystem::remove(world.release());
  start_epic_login(UI_URL, own);
  ASSERT_TRUE(runs_are(2));
  // A fresh process, not a reuse of the ended one.
  EXPECT_NE(world.runs()[1].pid, first.pid);
}

// A program path that does not exist fails to start; the failure is logged with its reason and the
// sign-in page goes to the browser opener.
TEST_F(EpicStartTest, AFailedStartOpensTheSignInPageInTheBrowser) {
#ifndef _WIN32
  // Outside Windows an installed xdg-open records the opened address as a run, checked at the end.
  world.install_command("xdg-open");
#endif
  start_epic_login(UI_URL, world.bin() / "fehlt");
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Epic-Anmeldung ließ sich nicht öffnen (Programm konnte nicht gestartet werden: ", 0), 0u)
      << messages[0];
  const std::string end = ") — nutze den Browser.";
  // The message must end with the fixed suffix that follows the reason.
  EXPECT_EQ(messages[0].substr(messages[0].size() - end.size()), end);
#ifndef _WIN32
  ASSERT_TRUE(runs_are(1));
  EXPECT_EQ(world.runs()[0].args, std::vector<std::string>{epic_login_url()});
#endif
}

}  // namespace
}  // namespace taldrin
