// Tray mode of the Windows program under Wine (with an X server): the icon
// and its menu driven through the hidden tray window, one tracker at a time
// with the wake-up of the running one, and the end of the Windows session
// while a game runs.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win32/tray_window.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "tracker/tracker_test_support.h"
#include "support/window_world.h"
#include "support/wine.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TrackerProcess;

using testing::PLAYER;
constexpr UINT ICON_UID = 1;
enum MenuItem { OPEN, DELIVER, SIGN_OUT, AUTOSTART, SEPARATOR, QUIT };
const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const fs::path kTraySteam = "C:\\taldrin-tray\\steam";

// The hidden tray window of process `pid`, or nullptr.
HWND tray_window(int pid) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{static_cast<DWORD>(pid), nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (owner == s->pid && std::wstring(name) == TRAY_WINDOW_CLASS) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND wait_for_tray_window(TrackerProcess& tracker) {
  HWND hwnd = nullptr;
  testing::wait_until([&] { return (hwnd = tray_window(tracker.process().pid())) != nullptr; },
                      std::chrono::seconds(60));
  return hwnd;
}

// The notification area answers a change only for an icon it holds.
bool icon_shown(HWND hwnd) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = hwnd;
  d.uID = ICON_UID;
  return Shell_NotifyIconW(NIM_MODIFY, &d);
}

// The hidden window's title is the icon's tooltip.
std::string tooltip(HWND hwnd) {
  wchar_t text[128] = {};
  GetWindowTextW(hwnd, text, 128);
  return wide_to_utf8(text);
}

void click(HWND hwnd, MenuItem item) { PostMessageW(hwnd, WM_COMMAND, TRAY_FIRST_COMMAND + item, 0); }

bool autostart_checked(HWND hwnd) {
  DWORD_PTR bits = 0;
  SendMessageTimeoutW(hwnd, TRAY_MSG_CHECKED_ITEMS, 0, 0, SMTO_ABORTIFHUNG, 10000, &bits);
  return (bits >> AUTOSTART) & 1;
}

std::optional<std::wstring> run_value() {
  wchar_t data[1024] = {};
  DWORD size = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"TaldrinTracker", RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

void delete_run_value() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"TaldrinTracker"); }

// The browser starts that show `url`: the window process tries the embedded
// window first (which the stand-in browser cannot serve), then app mode.
std::vector<testing::StandInRun> starts_showing(const std::vector<testing::StandInRun>& runs,
                                                const std::string& url_prefix) {
  std::vector<testing::StandInRun> out;
  for (const auto& run : runs)
    for (const auto& arg : run.args)
      if (arg.rfind("--app=" + url_prefix, 0) == 0) out.push_back(run);
  return out;
}

bool app_mode(const testing::StandInRun& run) {
  return std::find(run.args.begin(), run.args.end(), "--remote-debugging-pipe") == run.args.end();
}

Json running_json(const fs::path& appdata) {
  return json_parse(testing::read_bytes(appdata / "Taldrin" / "running.json")).value_or(Json());
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::running_under_wine()) GTEST_SKIP() << "changes HKEY_CURRENT_USER and the notification area; only in a Wine prefix";
    world.install_command("msedge");
    delete_run_value();
  }
  void TearDown() override {
    if (testing::running_under_wine()) delete_run_value();
  }

  TrackerProcess start(const std::vector<std::string>& args) {
    return TrackerProcess(appdata.path(), args, env());
  }

  std::vector<std::pair<std::string, std::string>> env() const { return {{"PATH", path_to_utf8(world.bin())}}; }

  testing::WindowWorld world;
  TempDir appdata;
};

TEST_F(TrayTest, IconMenuAndQuit) {
  auto tracker = start({"--silent", "--no-update"});
  HWND hwnd = wait_for_tray_window(tracker);
  ASSERT_NE(hwnd, nullptr) << tracker.log_text();
  // The window comes first; the icon follows once the notification area takes it.
  EXPECT_TRUE(testing::wait_until([&] { return icon_shown(hwnd); })) << tracker.log_text();
  EXPECT_EQ(tooltip(hwnd), "Taldrin-Tracker");

  // running.json: one line naming the control server, its key and this
  // tracker, for this account's eyes only.
  const std::string record = testing::read_bytes(appdata.path() / "Taldrin" / "running.json");
  const Json running = running_json(appdata.path());
  EXPECT_EQ(record, json_line(running));
  EXPECT_EQ(running["pid"], tracker.process().pid());
  EXPECT_EQ(running["url"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u) << record;
  const std::string control_key = running.value("key", "");
  EXPECT_EQ(control_key.size(), 64u) << record;

  // The check mark follows the registry each time the menu opens.
  EXPECT_FALSE(autostart_checked(hwnd));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring other = L"anything";
  RegSetValueExW(key, L"TaldrinTracker", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                 static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  EXPECT_TRUE(autostart_checked(hwnd));

  // "Mit Windows starten" toggles: off (the foreign value goes), then on.
  click(hwnd, AUTOSTART);
  ASSERT_TRUE(testing::wait_until([&] { return !run_value(); }));
  EXPECT_FALSE(autostart_checked(hwnd));
  click(hwnd, AUTOSTART);
  ASSERT_TRUE(testing::wait_until([&] { return run_value().has_value(); }));
  EXPECT_EQ(wide_to_utf8(*run_value()), "\"" + path_to_utf8(testing::tracker_program()) + "\" --silent");
  EXPECT_TRUE(autostart_checked(hwnd));

  // "Öffnen" starts the window process, whose page goes to the stand-in browser.
  click(hwnd, OPEN);
  const std::string url = running["url"];
  ASSERT_TRUE(testing::wait_until([&] {
    const auto shown = starts_showing(world.runs(), url);
    return std::any_of(shown.begin(), shown.end(), app_mode);
  })) << tracker.log_text();
  EXPECT_EQ(starts_showing(world.runs(), url).size(), world.runs().size());
  // The app-mode window's command line holds a one-time ticket, never the key.
  for (const auto& run : starts_showing(world.runs(), url)) {
    for (const auto& arg : run.args) EXPECT_EQ(arg.find(control_key), std::string::npos) << arg;
    if (app_mode(run)) {
      EXPECT_NE(run.args.at(0).find("/#ticket="), std::string::npos) << run.args.at(0);
    }
  }

  // "Beenden": the process ends normally and the icon is gone.
  click(hwnd, QUIT);
  EXPECT_EQ(tracker.wait(), 0) << tracker.log_text();
  EXPECT_FALSE(icon_shown(hwnd));
}

TEST_F(TrayTest, WindowOpensASecondAfterStartUnlessSilent) {
  auto tracker = start({"--no-update"});
  HWND hwnd = wait_for_tray_window(tracker);
  ASSERT_NE(hwnd, nullptr) << tracker.log_text();
  const std::string local = "http://127.0.0.1:";
  ASSERT_TRUE(testing::wait_until([&] {
    const auto shown = starts_showing(world.runs(), local);
    return std::any_of(shown.begin(), shown.end(), app_mode);
  })) << tracker.log_text();
  click(hwnd, QUIT);
  EXPECT_EQ(tracker.wait(), 0);
  // One window: every start shows the page, and app mode came once.
  const auto runs = world.runs();
  EXPECT_EQ(starts_showing(runs, local).size(), runs.size());
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(), app_mode), 1);
}

TEST_F(TrayTest, SecondStartWakesTheRunningTracker) {
  auto first = start({"--silent", "--no-update"});
  HWND hwnd = wait_for_tray_window(first);
  ASSERT_NE(hwnd, nullptr) << first.log_text();
  if (running_json(appdata.path())["url"] == "http://127.0.0.1:0/") {
    click(hwnd, QUIT);
    first.wait();
    GTEST_SKIP() << "no control server in this build";
  }
  auto second = start({"--no-update"});
  EXPECT_EQ(second.wait(), 0);
  EXPECT_NE(second.log_text().find("l\xC3\xA4uft bereits \xE2\x80\x94 hole das Fenster nach vorn"), std::string::npos)
      << second.log_text();
  ASSERT_TRUE(testing::wait_until([&] { return !world.runs().empty(); })) << first.log_text();
  // Only the first one runs a tracker: one start line, its instance file.
  EXPECT_EQ(running_json(appdata.path())["pid"], first.process().pid());
  click(hwnd, QUIT);
  EXPECT_EQ(first.wait(), 0);
}

TEST_F(TrayTest, SecondStartWhileHeadlessRunsEndsAtOnce) {
  auto headless = start({"--daemon", "--no-update"});
  ASSERT_TRUE(headless.wait_for_log("Start")) << headless.log_text();
  auto second = start({"--no-update"});
  EXPECT_EQ(second.wait(), 0);
  EXPECT_NE(second.log_text().find("l\xC3\xA4uft bereits, das Fenster lie\xC3\x9F sich aber nicht holen"),
            std::string::npos)
      << second.log_text();
  EXPECT_EQ(tray_window(second.process().pid()), nullptr);
  EXPECT_EQ(headless.interrupt_and_wait(), 0);
}

// Any account can make the shared name first; one that is not this
// account's keeps no tracker of this player from starting.
TEST_F(TrayTest, TheSharedMutexOfAnotherAccountStopsNoStart) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1, &sd,
                                                                   nullptr));
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  HANDLE squatted = CreateMutexW(&sa, FALSE, L"Global\\TaldrinTracker");
  const DWORD error = GetLastError();
  LocalFree(sd);
  if (!squatted || error == ERROR_ALREADY_EXISTS) {
    if (squatted) CloseHandle(squatted);
    GTEST_SKIP() << "this system makes no mutex with another owner, or the name is taken";
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR read = nullptr;
  bool system_owned = false;
  if (GetSecurityInfo(squatted, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &read) == ERROR_SUCCESS) {
    LPWSTR text = nullptr;
    if (owner && ConvertSidToStringSidW(owner, &text)) {
      system_owned = std::wstring(text) == L"S-1-5-18";
      LocalFree(text);
    }
    LocalFree(read);
  }
  if (!system_owned) {
    CloseHandle(squatted);
    GTEST_SKIP() << "this system keeps no other owner on a mutex";
  }
  auto headless = start({"--daemon", "--no-update"});
  EXPECT_TRUE(headless.wait_for_log("Start \xE2\x80\x94 Tracker")) << headless.log_text();
  EXPECT_EQ(headless.log_text().find("l\xC3\xA4uft bereits"), std::string::npos) << headless.log_text();
  EXPECT_EQ(headless.interrupt_and_wait(), 0);
  CloseHandle(squatted);
}

TEST_F(TrayTest, AfterAKilledTrackerTheNextStartRunsAndRewritesTheInstanceFile) {
  auto first = start({"--silent", "--no-update"});
  ASSERT_NE(wait_for_tray_window(first), nullptr) << first.log_text();
  first.process().terminate();
  first.wait();
  auto next = start({"--silent", "--no-update"});
  HWND hwnd = wait_for_tray_window(next);
  ASSERT_NE(hwnd, nullptr) << next.log_text();
  EXPECT_EQ(running_json(appdata.path())["pid"], next.process().pid());
  click(hwnd, QUIT);
  EXPECT_EQ(next.wait(), 0);
}

void write_tray_manifest(const fs::path& steamapps, const std::string& name, const std::string& dir) {
  testing::write_bytes(steamapps / "appmanifest_424243.acf",
                       "\"AppState\"\n{\n\t\"appid\"\t\t\"424243\"\n\t\"name\"\t\t\"" + name +
                           "\"\n\t\"installdir\"\t\t\"" + dir + "\"\n\t\"StateFlags\"\t\t\"4\"\n}\n");
}

void serve_player(LocalTaldrinServer& server) {
  server.add_user("anna", "pw-anna", PLAYER);
  server.add_player(PLAYER, "Anna", {});
  server.set_library(PLAYER, {{"Wanderweg", normalize("Wanderweg")}});
}

// A signed-in tray tracker with one installed Steam game, "Wanderweg", that
// the test plays with a stand-in program.
class TrayGameTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    if (IsSkipped()) return;
    serve_player(server);
    std::error_code ec;
    fs::remove_all(kTraySteam, ec);
    const fs::path game_dir = kTraySteam / "steamapps" / "common" / "Wanderweg";
    fs::create_directories(game_dir);
    write_tray_manifest(kTraySteam / "steamapps", "Wanderweg", "Wanderweg");
    game = game_dir / "Wanderweg.exe";
    fs::copy_file(testing::stand_in_exe(), game, fs::copy_options::overwrite_existing);
    HKEY steam = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &steam, nullptr),
              ERROR_SUCCESS);
    const std::wstring steam_path = L"c:/taldrin-tray/steam";
    RegSetValueExW(steam, L"SteamPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(steam_path.c_str()),
                   static_cast<DWORD>((steam_path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(steam);
  }
  void TearDown() override {
    if (player) {
      testing::write_bytes(game_files.path() / "quit", "");
      player->wait_for(std::chrono::seconds(30));
    }
    if (testing::running_under_wine()) {
      RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam");
      std::error_code ec;
      fs::remove_all(kTraySteam, ec);
    }
    TrayTest::TearDown();
  }

  static std::vector<std::string> signed_in(const std::string& server_url) {
    return {"--silent", "--no-update", "--no-epic", "--server", server_url, "--user", "anna", "--password", "pw-anna"};
  }
  // Starts a signed-in tracker and the game, checks the tooltip names it
  // within one cycle and lets it run past the minimum session; the tray
  // window, or nullptr after a failure.
  HWND play_a_minute() {
    TrackerProcess& tracker = playing.emplace(appdata.path(), signed_in(server.url()), env());
    if (!tracker.wait_for_log("angemeldet als anna")) {
      ADD_FAILURE() << tracker.log_text();
      return nullptr;
    }
    HWND hwnd = wait_for_tray_window(tracker);
    if (!hwnd) return nullptr;
    const ChildOptions options = testing::playing_game_options(game_files.path());
    player.emplace(game, std::vector<std::string>{}, options);
    EXPECT_TRUE(tracker.wait_for_log("gestartet: Wanderweg")) << tracker.log_text();
    EXPECT_TRUE(testing::wait_until([&] { return tooltip(hwnd) == "Spielt Wanderweg"; }, std::chrono::seconds(20)))
        << tooltip(hwnd);
    std::this_thread::sleep_for(std::chrono::seconds(62));
    return hwnd;
  }

  LocalTaldrinServer server;
  fs::path game;
  TempDir game_files;
  std::optional<ChildProcess> player;
  std::optional<TrackerProcess> playing;
};

// Windows signs the user out while a game runs: the session is in the queue
// before the process is ended, and the next start delivers it.
TEST_F(TrayGameTest, EndOfTheWindowsSessionQueuesTheRunningGame) {
  HWND hwnd = play_a_minute();
  ASSERT_NE(hwnd, nullptr);
  TrackerProcess& tracker = *playing;

  // The server takes no sessions now, so what survives is the queue.
  server.force("/api/players/7/sessions", 503, "{\"error\": \"Wartung\"}");
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer));
  EXPECT_EQ(answer, DWORD_PTR(TRUE));
  ASSERT_TRUE(SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 60000, &answer));
  // Windows ends the process once the message is answered.
  tracker.process().terminate();
  tracker.wait();
  const Json queued = json_parse(testing::read_bytes(appdata.path() / "Taldrin" / "pending_sessions.json"))
                          .value_or(Json::array());
  ASSERT_EQ(queued.size(), 1u) << tracker.log_text();
  EXPECT_EQ(queued[0]["title"], "Wanderweg");
  EXPECT_GE(queued[0]["seconds"].get<int>(), 60);

  // The next start delivers it; "Beenden" ends that tracker normally.
  LocalTaldrinServer open_server;
  serve_player(open_server);
  auto next = start(signed_in(open_server.url()));
  ASSERT_TRUE(testing::wait_until([&] { return !open_server.player_data(PLAYER)["sessions"].empty(); },
                                  std::chrono::seconds(90)))
      << next.log_text();
  HWND next_hwnd = wait_for_tray_window(next);
  ASSERT_NE(next_hwnd, nullptr);
  click(next_hwnd, QUIT);
  EXPECT_EQ(next.wait(), 0);
  EXPECT_EQ(open_server.player_data(PLAYER)["sessions"].size(), 1u);
}

// "Beenden" while a game runs: its session is closed and delivered before the
// process ends, and the icon goes.
TEST_F(TrayGameTest, QuitWhilePlayingDeliversTheSession) {
  HWND hwnd = play_a_minute();
  ASSERT_NE(hwnd, nullptr);
  TrackerProcess& tracker = *playing;

  click(hwnd, QUIT);
  EXPECT_EQ(tracker.wait(), 0) << tracker.log_text();
  EXPECT_FALSE(icon_shown(hwnd));
  const Json sessions = server.player_data(PLAYER)["sessions"];
  ASSERT_EQ(sessions.size(), 1u) << tracker.log_text();
  EXPECT_EQ(sessions[0]["title"], "Wanderweg");
  EXPECT_GE(sessions[0]["seconds"].get<int>(), 60);
  EXPECT_EQ(testing::read_bytes(appdata.path() / "Taldrin" / "pending_sessions.json"), "[]");
}

}  // namespace
}  // namespace taldrin
