// The embedded window against the stand-in browser on descriptors 3 and 4:
// the hand-over of the pipe (and of nothing else), the protocol, the
// fallbacks with their log lines, and the Epic sign-in catching the code.
#include "window/embedded_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "common/errors.h"
#include "common/text.h"
#include "epic/epic_login.h"
#include "epic/epic_settings.h"
#include "platform/browser.h"
#include "profile/profile_dir.h"
#include "support/http_receiver.h"
#include "support/pipe_browser.h"
#include "support/tracker_process.h"
#include "support/window_world.h"
#include "window/window.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace taldrin {
namespace {

using namespace std::chrono_literals;
using testing::PipeBrowser;
using testing::WindowWorld;

constexpr const char* PAGE_URL = "http://127.0.0.1:8765/";
constexpr const char* BODY_TEXT_SCRIPT = "document.body ? document.body.innerText : ''";

std::vector<std::string> expected_args(const std::string& url, const std::filesystem::path& profile_folder,
                                       const std::string& size) {
  std::vector<std::string> args = {"--remote-debugging-pipe", "--app=" + url,
                                   "--user-data-dir=" + path_to_utf8(profile_folder), "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-blink-features=AutomationControlled", "--window-size=" + size};
  if (browser_needs_no_sandbox()) args.push_back("--no-sandbox");
  return args;
}

// The browser profile a run was given (--user-data-dir).
std::filesystem::path profile_of(const testing::PipeBrowserRun& run) {
  const std::string option = "--user-data-dir=";
  for (const auto& a : run.args)
    if (a.rfind(option, 0) == 0) return path_from_utf8(a.substr(option.size()));
  return {};
}

class EmbeddedWindowTest : public ::testing::Test {
 protected:
  WindowWorld world;
  PipeBrowser browser{world};
};

TEST_F(EmbeddedWindowTest, TalksOverDescriptorsThreeAndFourOnly) {
#ifdef _WIN32
  // An inheritable handle of this process: the browser must not get it.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  const std::string name = "taldrin-canary-" + std::to_string(GetCurrentProcessId());
  HANDLE canary = CreateEventA(&sa, TRUE, TRUE, name.c_str());
  ASSERT_NE(canary, nullptr);
  testing::ScopedEnv canary_env("TALDRIN_PIPE_BROWSER_CANARY",
                                std::to_string(reinterpret_cast<std::intptr_t>(canary)) + ":" + name);
#endif
  browser.show("Hallo Spieler");
  {
    EmbeddedWindow window("Taldrin-Tracker", PAGE_URL, 560, 680, profile().window_profile);
    EXPECT_EQ(window.evaluate(BODY_TEXT_SCRIPT), "Hallo Spieler");
    browser.show("Neuer Text");
    EXPECT_EQ(window.evaluate(BODY_TEXT_SCRIPT), "Neuer Text");
    std::thread closer([&] {
      std::this_thread::sleep_for(200ms);
      window.destroy();
    });
    window.run();  // returns because the browser has exited
    closer.join();
  }
  auto runs = browser.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, expected_args(PAGE_URL, profile().window_profile, "560,680"));
  EXPECT_EQ(runs[0].calls, (std::vector<std::string>{"Target.getTargets", "Target.attachToTarget",
                                                     "Runtime.evaluate", "Runtime.evaluate",
                                                     "Browser.close"}));
  EXPECT_TRUE(runs[0].exited);
#ifdef _WIN32
  EXPECT_EQ(runs[0].notes, std::vector<std::string>{"canary:closed"});
  CloseHandle(canary);
#else
  EXPECT_EQ(runs[0].notes, (std::vector<std::string>{"fd:0", "fd:1", "fd:2", "fd:3", "fd:4"}));
#endif
}

// The key reaches the page over the private pipe, as the fragment of the
// address the window moves to; the browser's command line holds none.
TEST_F(EmbeddedWindowTest, TheWindowGivesThePageItsKeyOverThePipe) {
  testing::ScopedControlKey key;
  std::thread window([] { run_window(PAGE_URL); });
  ASSERT_TRUE(testing::wait_until([&] {
    auto runs = browser.runs();
    return !runs.empty() && !runs[0].navigations.empty();
  }));
  auto runs = browser.runs();
  EXPECT_EQ(runs[0].navigations, std::vector<std::string>{std::string(PAGE_URL) + "#key=" + key.key()});
  for (const auto& arg : runs[0].args) EXPECT_EQ(arg.find(key.key()), std::string::npos) << arg;
  EXPECT_EQ(runs[0].calls, (std::vector<std::string>{"Target.getTargets", "Target.attachToTarget", "Page.navigate"}));
  testing::kill_process(runs[0].pid);  // the player closes the window
  window.join();
  EXPECT_TRUE(WindowWorld::log_messages().empty());
}

TEST_F(EmbeddedWindowTest, ABrowserThatNeverAnswersFallsBackToAppMode) {
  testing::ScopedEnv silent("TALDRIN_PIPE_BROWSER_MODE", "silent");
  run_window(PAGE_URL);
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Eingebettetes Fenster nicht möglich (kein eingebettetes Browserfenster verfügbar: " +
                             browser.file_name() + ": Browser antwortet nicht) — versuche den App-Modus.");
  EXPECT_EQ(messages[1], "Fenster über " + browser.file_name() + " im App-Modus geöffnet");
  auto runs = browser.runs();
  ASSERT_GE(runs.size(), 1u);
  EXPECT_EQ(runs[0].calls, std::vector<std::string>{"Target.getTargets"});
  // The silent browser was ended, not left behind.
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(runs[0].pid); }));
}

TEST_F(EmbeddedWindowTest, EpicSignInCatchesTheCodeAndClosesTheWindow) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", R"({"ok": true, "account": "Spieler"})"};
  });
  testing::ScopedControlKey key;
  browser.show("{\"warning\": \"Do not share\", \"authorizationCode\": null, \"sid\": null}");
  std::thread signing_in([&] { run_epic_login(control.url()); });
  // The watcher looks twice at the page without a code, then the player signs in.
  ASSERT_TRUE(testing::wait_until([&] {
    auto runs = browser.runs();
    return !runs.empty() && std::count(runs[0].calls.begin(), runs[0].calls.end(), "Runtime.evaluate") >= 2;
  }));
  browser.show("{\"warning\": \"Do not share\", \"authorizationCode\" : \"e1c0de77\", \"sid\": null}");
  signing_in.join();  // the window was destroyed after the hand-over

  auto posts = control.requests_to("/epic");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"code": "e1c0de77"})");
  EXPECT_EQ(posts[0].control_key, key.key());
  auto runs = browser.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(profile_of(runs[0]).parent_path(), profile().dir / EPIC_BROWSER_PROFILE);
  EXPECT_EQ(runs[0].args, expected_args(epic_login_url(), profile_of(runs[0]), "520,760"));
  EXPECT_EQ(runs[0].calls.back(), "Browser.close");
  EXPECT_TRUE(WindowWorld::log_messages().empty());
}

// Epic's login lives in the sign-in browser's profile: kept, it would link
// the old account again after "Trennen" without asking anyone.
TEST_F(EmbeddedWindowTest, EachEpicSignInHasAFreshProfileThatGoesWithItsWindow) {
  testing::HttpReceiver control([](const testing::ReceivedRequest&) {
    return testing::ReceiverAnswer{200, "application/json", R"({"ok": true, "account": "Spieler"})"};
  });
  const std::filesystem::path profiles = profile().dir / EPIC_BROWSER_PROFILE;
  testing::write_bytes(profiles / "abgestuerzt" / "Default" / "Cookies", "left by a crash");
  browser.show(R"({"authorizationCode": "e1c0de77"})");
  run_epic_login(control.url());
  run_epic_login(control.url());

  auto runs = browser.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(profile_of(runs[0]).parent_path(), profiles);
  EXPECT_EQ(profile_of(runs[1]).parent_path(), profiles);
  EXPECT_NE(profile_of(runs[0]), profile_of(runs[1]));
  // The browser filled each; nothing of them, nor the leftover, remains.
  EXPECT_TRUE(std::filesystem::is_empty(profiles));
  EXPECT_EQ(control.requests_to("/epic").size(), 2u);
}

// A browser still running on the app-mode profile would take the embedded
// window's address: the embedded attempt fails and a second window opens.
TEST_F(EmbeddedWindowTest, EmbeddedAndAppModeWindowsHaveProfilesOfTheirOwn) {
  testing::ScopedEnv silent("TALDRIN_PIPE_BROWSER_MODE", "silent");
  run_window(PAGE_URL);
  ASSERT_TRUE(testing::wait_until([&] { return browser.runs().size() == 2; }));
  auto runs = browser.runs();
  EXPECT_EQ(profile_of(runs[0]), profile().embedded_window_profile);  // the embedded attempt
  EXPECT_EQ(profile_of(runs[1]), profile().window_profile);           // app mode
  EXPECT_NE(profile().embedded_window_profile, profile().window_profile);
}

#ifdef _WIN32
// Makes `program` the machine's handler of https addresses while it lives:
// under Wine the stock handler would start the host's own browser.
class ScopedHttpsHandler {
 public:
  explicit ScopedHttpsHandler(const std::filesystem::path& program) {
    wchar_t old[2048] = {};
    DWORD size = sizeof(old);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, KEY, nullptr, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS)
      old_ = old;
    set(L"\"" + program.wstring() + L"\" \"%1\"");
  }
  ~ScopedHttpsHandler() {
    if (old_) set(*old_);
  }

 private:
  static void set(const std::wstring& command) {
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, KEY, nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  static constexpr const wchar_t* KEY = L"Software\\Classes\\https\\shell\\open\\command";
  std::optional<std::wstring> old_;
};
#endif

TEST(EpicSignInFallback, WithoutAnyBrowserTheDefaultBrowserOpensTheSignInPage) {
  WindowWorld world;
#ifdef _WIN32
  if (!WindowWorld::under_wine()) GTEST_SKIP() << "would open the real default browser; only in a Wine prefix";
  ScopedHttpsHandler handler(world.install_command("standardbrowser"));
#else
  world.install_command("xdg-open");
#endif
  run_epic_login("http://127.0.0.1:8765");
  EXPECT_EQ(WindowWorld::log_messages(),
            std::vector<std::string>{
                "Kein Fenster für die Epic-Anmeldung möglich (kein eingebettetes Browserfenster verfügbar: "
                "kein Chromium-Browser (Edge, Chrome) gefunden) — öffne den Browser. Den Code danach von "
                "Hand einfügen."});
  ASSERT_TRUE(testing::wait_until([&] { return world.runs().size() == 1; }));
  EXPECT_EQ(world.runs()[0].args, std::vector<std::string>{epic_login_url()});
}

TEST_F(EmbeddedWindowTest, CloseWindowAlsoEndsTheBrowserOfTheWindowProcess) {
  open_window(PAGE_URL, testing::tracker_program());
  ASSERT_TRUE(testing::wait_until([&] {
    auto runs = browser.runs();
    return !runs.empty() && runs[0].calls.size() >= 2;  // attached to the page
  }));
  const int browser_pid = browser.runs()[0].pid;
  close_window();
  // Wine's taskkill knows no "/T"; there only the window process itself ends.
  if (!WindowWorld::under_wine()) {
    EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(browser_pid); }));
  }
}

}  // namespace
}  // namespace taldrin
