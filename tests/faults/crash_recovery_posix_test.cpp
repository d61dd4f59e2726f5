// The tracker program killed with SIGKILL while a game runs: the next start
// delivers the session up to the last checkpoint, counts the game on from
// there, and a clean end after that adds exactly one more session and
// leaves no checkpoint behind.
#include <gtest/gtest.h>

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

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PLAYER;

const char* const CRASH_PASSWORD = "Pw-absturz-test-3";

TEST(CrashRecovery, KilledWhileAGameRunsLosesAtMostAMinute) {
  testing::ScopedProfile own_profile;
  testing::TempDir appdata, programdata, games;
  LocalTaldrinServer server;
  server.add_user("anna", CRASH_PASSWORD, PLAYER);
  server.add_player(PLAYER, "Anna", {});
  server.set_library(PLAYER, {{"Wanderweg", normalize("Wanderweg")}});

  // The game, installed through the Epic launcher's item manifest.
  const fs::path game_dir = games.path() / "Wanderweg";
  fs::create_directories(game_dir);
  const fs::path game = game_dir / "wanderweg";
  fs::copy_file(testing::stand_in_exe(), game);
  const fs::path manifests = programdata.path() / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
  fs::create_directories(manifests);
  testing::write_bytes(manifests / "wanderweg.item",
                       json_line({{"DisplayName", "Wanderweg"}, {"InstallLocation", path_to_utf8(game_dir)}}));

  auto start = [&] {
    return testing::TrackerProcess(appdata.path(),
                                   {"--daemon", "--no-update", "--no-epic", "--server", server.url(), "--user",
                                    "anna", "--password", CRASH_PASSWORD},
                                   {{"PROGRAMDATA", path_to_utf8(programdata.path())}});
  };
  const fs::path checkpoint = appdata.path() / "Taldrin" / "running_sessions.json";
  auto sessions = [&] { return server.player_data(PLAYER)["sessions"]; };

  const ChildOptions options = testing::playing_game_options(games.path(), 8);
  ChildProcess player(game, {}, options);

  {
    auto tracker = start();
    ASSERT_TRUE(tracker.wait_for_log("gestartet: Wanderweg", 120s)) << tracker.log_text();
    std::this_thread::sleep_for(100s);
    ASSERT_TRUE(fs::exists(checkpoint));
    tracker.process().terminate();
    ASSERT_TRUE(tracker.process().wait_for(10s));
  }
  EXPECT_TRUE(sessions().empty());

  {
    auto tracker = start();
    ASSERT_TRUE(tracker.wait_for_log("nach unerwartetem Ende \xC3\xBC" "bernommen: Wanderweg", 60s))
        << tracker.log_text();
    ASSERT_TRUE(testing::wait_until([&] { return sessions().size() == 1; }, 60s)) << tracker.log_text();
    const Json first = sessions()[0];
    EXPECT_GE(first["seconds"].get<int>(), 60) << json_line(first);
    EXPECT_LE(first["seconds"].get<int>(), 130) << json_line(first);
    EXPECT_EQ(first["title"], "Wanderweg");
    EXPECT_EQ(first["store"], "epic");

    // The game runs on: a new session, ended cleanly by Ctrl+C.
    ASSERT_TRUE(testing::wait_until(
        [&] {
          const std::string log = tracker.log_text();
          return log.find("gestartet: Wanderweg") != log.rfind("gestartet: Wanderweg");
        },
        60s));
    std::this_thread::sleep_for(65s);
    EXPECT_EQ(tracker.interrupt_and_wait(), 0);
    ASSERT_EQ(sessions().size(), 2u) << tracker.log_text();
    EXPECT_GE(sessions()[1]["seconds"].get<int>(), 60);
    EXPECT_FALSE(fs::exists(checkpoint));
  }

  // Nothing is taken over twice.
  testing::write_bytes(games.path() / "quit", "");
  EXPECT_TRUE(player.wait_for(60s).has_value());
  // The log holds the earlier runs' lines: wait for this run's own sign-in,
  // so the interrupt meets a tracker that listens for it.
  auto sign_ins = [&] {
    const std::string log = testing::TrackerProcess::read_log_text(appdata.path());
    std::size_t n = 0;
    for (auto at = log.find("angemeldet als anna"); at != std::string::npos;
         at = log.find("angemeldet als anna", at + 1))
      ++n;
    return n;
  };
  const std::size_t signed_in_before = sign_ins();
  {
    auto tracker = start();
    ASSERT_TRUE(testing::wait_until([&] { return sign_ins() > signed_in_before; }, 60s)) << tracker.log_text();
    EXPECT_EQ(tracker.interrupt_and_wait(), 0);
  }
  EXPECT_EQ(sessions().size(), 2u);
  const std::string log = testing::TrackerProcess::read_log_text(appdata.path());
  EXPECT_EQ(log.find("nach unerwartetem Ende"), log.rfind("nach unerwartetem Ende"));
}

}  // namespace
}  // namespace taldrin
