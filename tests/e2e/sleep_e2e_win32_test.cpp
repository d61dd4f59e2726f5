// The Windows program under Wine told that the machine goes to sleep: a game
// runs, every top-level window gets WM_POWERBROADCAST PBT_APMSUSPEND, 80 s
// later the wake-up messages, and the game runs on. Two sessions arrive, and
// the time between them is not counted.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <thread>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "platform/process.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "support/wine.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PLAYER;

const fs::path kSleepSteam = "C:\\taldrin-sleep\\steam";

// Sends the power event to every top-level window, skipping hung ones and waiting at most 5 s per
// window; the answer is not checked.
void broadcast_power(WPARAM event) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, event, 0, SMTO_ABORTIFHUNG, 5000, &answer);
}

// Seconds since the epoch of a record's UTC stamp.
long long sleep_stamp_seconds(const std::string& stamp) {
  // Reads "year-month-dayThour:minute:second" into a tm. tm_year counts from 1900 and tm_mon from
  // zero, so month 3 becomes 2, and _mkgmtime reads the fields as UTC.
  std::tm tm{};
  std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
              &tm.tm_sec);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<long long>(_mkgmtime(&tm));
}

// Counts overlapping matches too, since each search restarts one character past the last hit.
int sleep_count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SleepEndToEnd, SuspendAndWakeSplitTheSessionAndSkipTheSleep) {
  if (!testing::running_under_wine()) GTEST_SKIP() << "changes HKEY_CURRENT_USER; only in a Wine prefix";
  testing::ScopedProfile own_profile;
  testing::TempDir appdata, game_files;
  LocalTaldrinServer server;
  server.add_user("anna", "pw-anna", PLAYER);
  server.add_player(PLAYER, "Anna", {});
  server.set_library(PLAYER, {{"Schlafwandler", normalize("Schlafwandler")}});

  std::error_code ec;
  // Clears what an earlier run left at the fixed path; errors are only stored in ec.
  fs::remove_all(kSleepSteam, ec);
  const fs::path steamapps = kSleepSteam / "steamapps";
  const fs::path game_dir = steamapps / "common" / "Schlafwandler";
  fs::create_directories(game_dir);
  // installdir must match the game_dir folder name so that the tracker maps the executable inside
  // it to Schlafwandler.
  testing::write_bytes(steamapps / "appmanifest_434343.acf",
                       "\"AppState\"\n{\n\t\"appid\"\t\t\"434343\"\n\t\"name\"\t\t\"Schlafwandler\"\n"
                       "\t\"installdir\"\t\t\"Schlafwandler\"\n\t\"StateFlags\"\t\t\"4\"\n}\n");
  const fs::path game = game_dir / "Schlafwandler.exe";
  fs::copy_file(testing::stand_in_exe(), game, fs::copy_options::overwrite_existing);
  // Steam's own form of the value: lower case with "/" separators, naming the same folder as
  // kSleepSteam.
  ASSERT_EQ(run_command("reg.exe", {"add", "HKCU\\Software\\Valve\\Steam", "/v", "SteamPath", "/t", "REG_SZ",
                                    "/d", "c:/taldrin-sleep/steam", "/f"},
                        60s),
            0);

  testing::TrackerProcess tracker(appdata.path(), {"--daemon", "--no-update", "--no-epic", "--server",
                                                   server.url(), "--user", "anna", "--password", "pw-anna"});
  ASSERT_TRUE(tracker.wait_for_log("angemeldet als anna", 120s)) << tracker.log_text();

  const ChildOptions options = testing::playing_game_options(game_files.path(), 8);
  ChildProcess player(game, {}, options);
  ASSERT_TRUE(tracker.wait_for_log("gestartet: Schlafwandler", 60s)) << tracker.log_text();
  // 65 s lets the first part pass one minute, which the suspend log line expects as "1 min".
  std::this_thread::sleep_for(65s);

  broadcast_power(PBT_APMSUSPEND);
  ASSERT_TRUE(tracker.wait_for_log("Ruhezustand: Schlafwandler bis hierher gez\xC3\xA4hlt \xE2\x80\x94 1 min", 30s))
      << tracker.log_text();
  // These 80 s are the supposed sleep; the gap check below requires at least this much between the
  // sessions.
  std::this_thread::sleep_for(80s);
  // Nothing opened while the machine was said to sleep.
  EXPECT_EQ(sleep_count_of(tracker.log_text(), "gestartet: Schlafwandler"), 1) << tracker.log_text();
  // After both resume events a second "gestartet" line shows that a new session began while the
  // game kept running.
  broadcast_power(PBT_APMRESUMEAUTOMATIC);
  broadcast_power(PBT_APMRESUMESUSPEND);
  ASSERT_TRUE(testing::wait_until([&] { return sleep_count_of(tracker.log_text(), "gestartet: Schlafwandler") == 2; },
                                  60s))
      << tracker.log_text();
  // Another 65 s gives the second session more than a minute as well.
  std::this_thread::sleep_for(65s);
  testing::write_bytes(game_files.path() / "quit", "");
  EXPECT_TRUE(player.wait_for(60s).has_value());
  ASSERT_TRUE(testing::wait_until([&] { return server.player_data(PLAYER)["sessions"].size() == 2; }, 90s))
      << tracker.log_text();
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);

  const Json sessions = server.player_data(PLAYER)["sessions"];
  ASSERT_EQ(sessions.size(), 2u) << json_line(sessions);
  for (const auto& s : sessions) {
    EXPECT_GE(s["seconds"].get<int>(), 60) << json_line(s);
    EXPECT_LT(s["seconds"].get<int>(), 120) << json_line(s);
    // Each session's counted seconds must match its stamp difference within 1 s, so no sleep time
    // is hidden inside a session.
    EXPECT_NEAR(sleep_stamp_seconds(s["ended_at"]) - sleep_stamp_seconds(s["started_at"]),
                s["seconds"].get<int>(), 1)
        << json_line(s);
  }
  // The time between the first session's end and the second's start must cover the 80 s sleep.
  const long long gap = sleep_stamp_seconds(sessions[1]["started_at"]) - sleep_stamp_seconds(sessions[0]["ended_at"]);
  EXPECT_GE(gap, 80) << json_line(sessions);
  run_command("reg.exe", {"delete", "HKCU\\Software\\Valve\\Steam", "/f"}, 60s);
  fs::remove_all(kSleepSteam, ec);
}

}  // namespace
}  // namespace taldrin
