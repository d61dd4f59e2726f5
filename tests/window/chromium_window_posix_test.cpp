// The embedded window with the real Chromium (/usr/bin/chromium) on a
// virtual display (see tests/chromium_window.cmake, which runs these under
// xvfb-run): a page shown and read, the window process ending with its
// browser, and the Epic sign-in from the sign-in page to an exact library
// upload without any code copied by hand.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "epic/epic_login.h"
#include "epic/epic_settings.h"
#include "epic/epic_sync.h"
#include "epic/epic_token.h"
#include "profile/profile_dir.h"
#include "support/epic_env.h"
#include "support/http_receiver.h"
#include "support/stand_in.h"
#include "support/tracker_process.h"
#include "tracker/tracker_test_support.h"
#include "ui/control_server.h"
#include "window/control_key.h"
#include "window/embedded_window.h"
#include "window/window.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* SCRIPT = "document.body ? document.body.innerText : ''";
constexpr const char* PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Taldrin-Tracker</title></head>"
    "<body style=\"font-family:sans-serif;background:#1b1f27;color:#e8e8e8\">"
    "<h1 id=\"t\">Erster Text</h1>"
    "<script>setTimeout(() => { document.getElementById('t').textContent = 'Zweiter Text'; }, 1500);"
    "</script></body></html>";

bool chromium_usable() {
  return std::getenv("DISPLAY") != nullptr && fs::exists("/usr/bin/chromium");
}

#define REQUIRE_CHROMIUM()                                                   \
  if (!chromium_usable()) GTEST_SKIP() << "needs /usr/bin/chromium and a display (xvfb-run)"

testing::ReceiverAnswer page(const testing::ReceivedRequest&) {
  return {200, "text/html; charset=utf-8", PAGE};
}

// Processes whose command line holds `needle`, the browser's helpers included.
std::vector<int> processes_with(const std::string& needle) {
  std::vector<int> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find(needle) != std::string::npos && testing::process_alive(std::stoi(name))) {
      out.push_back(std::stoi(name));
    }
  }
  return out;
}

// The browser's main process: the one without "--type=" among those using
// the profile folder.
std::optional<int> main_browser(const fs::path& profile_folder) {
  for (int pid : processes_with("--user-data-dir=" + profile_folder.string())) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("--type=") == std::string::npos &&
        text.str().find("--remote-debugging-pipe") != std::string::npos) {
      return pid;
    }
  }
  return std::nullopt;
}

TEST(ChromiumWindow, ShowsThePageAndReadsItsChangingText) {
  REQUIRE_CHROMIUM();
  testing::ScopedProfile profile_scope;
  testing::HttpReceiver server(page);
  EmbeddedWindow window("Taldrin-Tracker", server.url() + "/", 560, 680, profile().embedded_window_profile);
  auto text = [&] { return window.evaluate(SCRIPT); };
  EXPECT_TRUE(testing::wait_until([&] { return text() == "Erster Text" || text() == "Zweiter Text"; }));
  EXPECT_TRUE(testing::wait_until([&] { return text() == "Zweiter Text"; }));
  std::thread closer([&] { window.destroy(); });
  window.run();
  closer.join();
  EXPECT_FALSE(testing::process_alive(window.browser_pid()));
}

// Sign-in pages with bot protection challenge a browser that says it is
// driven by automation; the window must look like an ordinary browser.
TEST(ChromiumWindow, ThePageSeesNoAutomation) {
  REQUIRE_CHROMIUM();
  testing::ScopedProfile profile_scope;
  testing::HttpReceiver server(page);
  EmbeddedWindow window("Taldrin-Tracker", server.url() + "/", 560, 680, profile().dir / "automation-check");
  EXPECT_EQ(window.evaluate("navigator.webdriver"), false);
  std::thread closer([&] { window.destroy(); });
  window.run();
  closer.join();
}

TEST(ChromiumWindow, TheWindowProcessEndsWithItsBrowserAndCloseWindowEndsBoth) {
  REQUIRE_CHROMIUM();
  testing::ScopedProfile profile_scope;
  testing::HttpReceiver server(page);
  const fs::path folder = profile().embedded_window_profile;
  close_window();

  // The player closes the window: the window process ends by itself.
  open_window(server.url() + "/", testing::tracker_program());
  ASSERT_TRUE(testing::wait_until([&] { return main_browser(folder).has_value(); }));
  ASSERT_TRUE(testing::wait_until([&] { return server.requests_to("/").size() >= 1; }));
  const int first_window = *_window_pid();
  ::kill(*main_browser(folder), SIGTERM);
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(first_window); }));
  // A browser still shutting down would take the next start's request itself.
  ASSERT_TRUE(testing::wait_until([&] {
    return processes_with("--user-data-dir=" + folder.string()).empty();
  }));

  // close_window ends the window process and its browser with every helper.
  open_window(server.url() + "/", testing::tracker_program());
  ASSERT_TRUE(testing::wait_until([&] { return main_browser(folder).has_value(); }));
  ASSERT_NE(*_window_pid(), first_window);
  close_window();
  EXPECT_TRUE(testing::wait_until([&] {
    return processes_with("--user-data-dir=" + folder.string()).empty();
  }));
}

// The real page in the real window: shown at its bare address, it gets its
// key only over the pipe and then draws the tracker's state.
TEST(ChromiumWindow, ThePageWorksOnceTheWindowHandsItTheKey) {
  REQUIRE_CHROMIUM();
  testing::TrackerFixture fixture({"Hades"});
  auto tracker = fixture.ready_tracker();
  ControlServer control(*tracker);
  EmbeddedWindow window("Taldrin-Tracker", control.url(), 560, 680, profile().window_profile);
  constexpr const char* CONTENT = "document.getElementById('c') ? document.getElementById('c').innerText : ''";
  auto content = [&] { return window.evaluate(CONTENT).get<std::string>(); };
  // Without the key it asks for nothing and, after a moment, says how to get in.
  EXPECT_TRUE(testing::wait_until([&] { return content().find("KEIN ZUGANG") != std::string::npos; }));
  window.navigate(keyed_address(control.url(), control.key()));
  EXPECT_TRUE(testing::wait_until([&] { return content().find("LÄUFT GERADE") != std::string::npos; }));
  std::thread closer([&] { window.destroy(); });
  window.run();
  closer.join();
}

TEST(ChromiumEpicSignIn, FromTheSignInPageToAnExactLibraryUpload) {
  REQUIRE_CHROMIUM();
  testing::TrackerFixture fixture({"Hades"});
  testing::ScopedEpicFake epic;
  epic.fake().require_sign_in();
  epic.fake().add_game("ns1", "id1", "Fortnite");
  epic.fake().add_game("ns2", "id2", "Death Stranding");
  auto tracker = fixture.ready_tracker();

  fixture.server.clear_requests();
  ControlServer control(*tracker);
  testing::ScopedControlKey key(control.key());

  std::thread signing_in([&] { run_epic_login(control.url()); });
  // The page has shown "authorizationCode": null a few times; now the player signs in.
  ASSERT_TRUE(testing::wait_until([&] { return epic.fake().requests_to("/id/api/redirect").size() >= 3; }));
  EXPECT_EQ(epic_account(), std::nullopt);
  epic.fake().sign_in();
  signing_in.join();  // the window closes after the hand-over

  EXPECT_EQ(epic_account(), "Spieler");
  // The control server synchronises on a thread of its own: the upload, then the library reload.
  ASSERT_TRUE(testing::wait_until([&] { return !fixture.server.requests_to("/api/me/library").empty(); }));
  auto uploads = fixture.server.player_data(testing::PLAYER)["epic"];
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0], Json({{"exact", true}, {"titles", {"Death Stranding", "Fortnite"}}}));
  const std::string folder = "--user-data-dir=" + (profile().dir / EPIC_BROWSER_PROFILE).string();
  EXPECT_TRUE(testing::wait_until([&] { return processes_with(folder).empty(); }));
  // Epic's login went with the window: the next sign-in must ask again.
  EXPECT_TRUE(fs::is_empty(profile().dir / EPIC_BROWSER_PROFILE));
}

}  // namespace
}  // namespace taldrin
