// The player's record from the outside: the Linux tracker in tray mode sees a
// stand-in game played for a little over a minute, delivers the session, and
// its control server's history names it as delivered and counts it today.
#include <gtest/gtest.h>

#include <thread>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "platform/http.h"
#include "platform/process.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "tracker/clock.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using testing::PLAYER;
const char* const HISTORY_PASSWORD = "Pw-verlauf-7";

// The control server as running.json names it: its address and its key.
struct ControlAccess {
  std::string url, key;
};

// Sends one request with the control key in the X-Taldrin-Key header and a 5 s wait limit. A
// status other than 200 is recorded as a test failure without stopping the test, and a body that
// does not parse yields a default Json, so later lookups see empty values rather than throwing at
// this point.
Json get_json(const ControlAccess& access, const std::string& path) {
  HttpRequest request;
  request.url = access.url + path;
  request.headers = {{"X-Taldrin-Key", access.key}};
  request.wait_limit = std::chrono::milliseconds(5000);
  const HttpResponse answer = http_send(request);
  EXPECT_EQ(answer.status, 200) << request.url << ": " << answer.body;
  return json_parse(answer.body).value_or(Json());
}

TEST(HistoryTrayEndToEnd, PlayedGameIsListedDeliveredAndCountedToday) {
  testing::ScopedProfile own_profile;
  testing::TempDir appdata, programdata, home, game_files;
  LocalTaldrinServer server;
  server.add_user("anna", HISTORY_PASSWORD, PLAYER);
  server.add_player(PLAYER, "Anna", {});
  server.set_library(PLAYER, {{"Wanderweg", normalize("Wanderweg")}});

  // The game as the Epic launcher lists it.
  const fs::path game_dir = game_files.path() / "Wanderweg";
  const fs::path game = game_dir / "Wanderweg";
  fs::create_directories(game_dir);
  fs::copy_file(testing::stand_in_exe(), game);
  testing::write_bytes(programdata.path() / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests" / "Wanderweg.item",
                       json_line({{"DisplayName", "Wanderweg"}, {"InstallLocation", path_to_utf8(game_dir)},
                                  {"bIsIncompleteInstall", false}}));

  // The manifest was written under programdata, so pointing PROGRAMDATA there is what lets the
  // tracker find Wanderweg as installed, which the "1 installiert" log line below confirms.
  testing::TrackerProcess tracker(
      appdata.path(),
      {"--silent", "--no-update", "--no-epic", "--server", server.url(), "--user", "anna", "--password",
       HISTORY_PASSWORD},
      {{"PROGRAMDATA", path_to_utf8(programdata.path())}, {"HOME", path_to_utf8(home.path())}});
  ASSERT_TRUE(tracker.wait_for_log("angemeldet als anna, 1 Titel in der Bibliothek, 1 installiert"))
      << tracker.log_text();
  ASSERT_TRUE(tracker.wait_for_log("Oberfl\xC3\xA4" "che unter http://127.0.0.1:")) << tracker.log_text();
  // running.json follows the control server's start.
  Json running;
  // Polls until running.json parses to an object holding both url and key; a missing or
  // half-written file parses to an empty object through value_or, so the loop just tries again.
  ASSERT_TRUE(testing::wait_until([&] {
    running = json_parse(testing::read_bytes(appdata.path() / "Taldrin" / "running.json")).value_or(Json::object());
    return running.is_object() && running.contains("url") && running.contains("key");
  })) << json_line(running);
  const ControlAccess page{running["url"].get<std::string>(), running["key"].get<std::string>()};
  EXPECT_TRUE(get_json(page, "history")["sessions"].empty());

  const ChildOptions options = testing::playing_game_options(game_files.path());
  ChildProcess player(game, {}, options);
  ASSERT_TRUE(tracker.wait_for_log("gestartet: Wanderweg", std::chrono::seconds(60))) << tracker.log_text();
  // 62 s puts the session just past one minute, which the "1 min" log line and the 60 to 119
  // second range checked below both rely on.
  std::this_thread::sleep_for(std::chrono::seconds(62));
  testing::write_bytes(game_files.path() / "quit", "");
  EXPECT_TRUE(player.wait_for(std::chrono::seconds(60)).has_value());
  ASSERT_TRUE(tracker.wait_for_log("beendet: Wanderweg \xE2\x80\x94 1 min", std::chrono::seconds(60)))
      << tracker.log_text();

  Json history;
  // Waits for exactly one session that the history marks as delivered; the server's own session
  // list is then checked to hold that one session too.
  ASSERT_TRUE(testing::wait_until([&] {
    history = get_json(page, "history");
    return history["sessions"].size() == 1 && history["sessions"][0]["delivered"] == true;
  }, std::chrono::seconds(60))) << json_line(history) << tracker.log_text();
  ASSERT_EQ(server.player_data(PLAYER)["sessions"].size(), 1u);
  const Json& session = history["sessions"][0];
  EXPECT_EQ(session["title"], "Wanderweg");
  EXPECT_EQ(session["store"], "epic");
  // Equal start stamps tie the history's record to the session the server received.
  EXPECT_EQ(session["started_at"], server.player_data(PLAYER)["sessions"][0]["started_at"]);
  const auto seconds = session["seconds"].get<std::int64_t>();
  EXPECT_GE(seconds, 60);
  EXPECT_LT(seconds, 120);

  const Json& days = history["days"];
  // Seven days, the last of them today by the local date of the current system time.
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days[6]["date"], date_text(local_date_of(system_now())));
  std::int64_t week = 0;
  for (const auto& day : days) week += day["seconds"].get<std::int64_t>();
  // All of it today, unless the game ran over midnight.
  EXPECT_EQ(week, seconds);
  EXPECT_GT(days[6]["seconds"].get<std::int64_t>(), 0);
  // The state answer must carry a history_revision.
  EXPECT_NE(get_json(page, "state")["history_revision"], nullptr);

  // A clean Ctrl+C exit with status 0 comes before reading session_history.json, which is expected
  // to hold the one session.
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
  // The record stays on the player's machine.
  const Json kept = json_parse(testing::read_bytes(appdata.path() / "Taldrin" / "session_history.json"))
                        .value_or(Json());
  ASSERT_TRUE(kept.is_object()) << testing::read_bytes(appdata.path() / "Taldrin" / "session_history.json");
  EXPECT_EQ(kept["sessions"].size(), 1u);
}

}  // namespace
}  // namespace taldrin
