// The Windows program under Wine from start to end: Steam's registry value
// points at a library on drive C:, a game of the player's library runs from
// its install folder for a little over a minute, and the local server
// receives exactly one session for it and presence naming it meanwhile.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "platform/process.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "tracker/tracker_test_support.h"
#include "support/wine.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;

using testing::PLAYER;
const fs::path kSteam = "C:\\taldrin-e2e\\steam";

// The app id is always 424242; name and dir are pasted unescaped between quotes, so they must not
// contain a quote themselves.
void write_manifest(const fs::path& steamapps, const std::string& name, const std::string& dir) {
  testing::write_bytes(steamapps / "appmanifest_424242.acf",
                       "\"AppState\"\n{\n\t\"appid\"\t\t\"424242\"\n\t\"name\"\t\t\"" + name +
                           "\"\n\t\"installdir\"\t\t\"" + dir + "\"\n\t\"StateFlags\"\t\t\"4\"\n}\n");
}

TEST(SteamSessionEndToEnd, GamePlayedForAMinuteArrivesOnce) {
  // Skipped outside Wine because the reg.exe call below writes to the real HKEY_CURRENT_USER.
  if (!testing::running_under_wine()) GTEST_SKIP() << "changes HKEY_CURRENT_USER; only in a Wine prefix";
  testing::ScopedProfile own_profile;
  testing::TempDir appdata;
  LocalTaldrinServer server;
  server.add_user("anna", "pw-anna", PLAYER);
  server.add_player(PLAYER, "Anna", {});
  server.set_library(PLAYER, {{"Wanderweg", normalize("Wanderweg")}});

  std::error_code ec;
  // Clears any folder left by an earlier run; passing ec keeps a missing folder from throwing.
  fs::remove_all(kSteam, ec);
  const fs::path game_dir = kSteam / "steamapps" / "common" / "Wanderweg";
  fs::create_directories(game_dir);
  write_manifest(kSteam / "steamapps", "Wanderweg", "Wanderweg");
  const fs::path game = game_dir / "Wanderweg.exe";
  fs::copy_file(testing::stand_in_exe(), game, fs::copy_options::overwrite_existing);
  // The value uses forward slashes and a lower-case drive, so it differs in form from kSteam
  // although both name the same folder.
  ASSERT_EQ(run_command("reg.exe", {"add", "HKCU\\Software\\Valve\\Steam", "/v", "SteamPath", "/t", "REG_SZ",
                                    "/d", "c:/taldrin-e2e/steam", "/f"},
                        std::chrono::seconds(60)),
            0);

  testing::TrackerProcess tracker(appdata.path(), {"--daemon", "--no-update", "--no-epic", "--server",
                                                   server.url(), "--user", "anna", "--password", "pw-anna"});
  // The sign-in line must count one library title and one installed, which shows the manifest was
  // found before the game starts.
  ASSERT_TRUE(tracker.wait_for_log("angemeldet als anna, 1 Titel in der Bibliothek, 1 installiert"))
      << tracker.log_text();

  testing::TempDir game_files;
  const ChildOptions options = testing::playing_game_options(game_files.path());
  ChildProcess player(game, {}, options);
  ASSERT_TRUE(tracker.wait_for_log("gestartet: Wanderweg", std::chrono::seconds(60))) << tracker.log_text();
  const auto seen = std::chrono::steady_clock::now();
  ASSERT_TRUE(testing::wait_until([&] {
    for (const auto& r : server.requests_to("/api/players/7/presence"))
      if (r.body == "{\"playing\": [{\"title\": \"Wanderweg\", \"store\": \"steam\"}]}") return true;
    return false;
  }, std::chrono::seconds(60)));
  // Sleeping until 62 seconds after the start line keeps the run just over a minute however long
  // the presence wait took; the checks below accept 60 up to 119 seconds.
  std::this_thread::sleep_until(seen + std::chrono::seconds(62));
  testing::write_bytes(game_files.path() / "quit", "");
  // wait_for yields a value only if the game ended within 60 seconds of the quit file appearing.
  EXPECT_TRUE(player.wait_for(std::chrono::seconds(60)).has_value());

  ASSERT_TRUE(tracker.wait_for_log("beendet: Wanderweg \xE2\x80\x94 1 min", std::chrono::seconds(60)))
      << tracker.log_text();
  // The session can reach the server after the end line is logged, so this polls instead of
  // reading once.
  ASSERT_TRUE(testing::wait_until([&] { return !server.player_data(PLAYER)["sessions"].empty(); },
                                  std::chrono::seconds(60)));
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);

  const Json sessions = server.player_data(PLAYER)["sessions"];
  ASSERT_EQ(sessions.size(), 1u) << json_line(sessions);
  const Json& s = sessions[0];
  EXPECT_EQ(s["title"], "Wanderweg");
  EXPECT_EQ(s["store"], "steam");
  EXPECT_GE(s["seconds"].get<int>(), 60);
  EXPECT_LT(s["seconds"].get<int>(), 120);
  EXPECT_EQ(s["started_at"].get<std::string>().substr(0, 2), "20");
  // Both stamps are compared as text, which orders them by time only while they share one
  // fixed-width format.
  EXPECT_GT(s["ended_at"].get<std::string>(), s["started_at"].get<std::string>());
  // The password was given on the command line and must not appear anywhere in the log.
  EXPECT_EQ(tracker.log_text().find("pw-anna"), std::string::npos);
  // This cleanup is reached only when no ASSERT above failed, since a failed ASSERT returns from
  // the test.
  run_command("reg.exe", {"delete", "HKCU\\Software\\Valve\\Steam", "/f"}, std::chrono::seconds(60));
  fs::remove_all(kSteam, ec);
}

}  // namespace
}  // namespace taldrin
