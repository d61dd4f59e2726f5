// The tracker behind the browser tests: a real Tracker with its real control
// server, talking to an in-process local Taldrin server. The test steers the
// world through one JSON command per line on standard input and gets one
// JSON line back for each; the first line written is {"url": ..., "key": ...,
// "taldrin": ...} with the control server's address and key.
//
// The clock only moves when told ("advance"), so running times on the page are
// exact, and a poll cycle only runs when asked ("cycle"), so the page sees a
// game, its end and the delivery in a known order. Games are real processes:
// copies of the stand-in program started from their install folders.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "common/text.h"
#include "common/update_state.h"
#include "discovery/normalize.h"
#include "discovery/path_form.h"
#include "epic/epic_token.h"
#include "local_server.h"
#include "platform/process.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "tracker/history.h"
#include "tracker/tracker.h"
#include "ui/control_server.h"
#include "window/control_key.h"

namespace fs = std::filesystem;
using namespace taldrin;

namespace {

constexpr std::int64_t PLAYER = 7;

// The time the tracker reads, moved by hand.
std::atomic<long long> clock_us{0};
ClockReading harness_now() {
  const std::chrono::microseconds us(clock_us.load());
  return {TimePoint(us), us, us};
}

struct World {
  World() : server(/*demo=*/false) {}
  LocalTaldrinServer server;
  fs::path games_dir;
  fs::path stand_in;
  GameInventory inventory;
  std::map<std::string, std::unique_ptr<ChildProcess>> running;  // by title
  Tracker* tracker = nullptr;
};

fs::path game_folder(World& w, const std::string& title) { return w.games_dir / title; }

// Starts a copy of the stand-in from the game's install folder.
void start_game(World& w, const std::string& title) {
  const fs::path folder = game_folder(w, title);
  fs::create_directories(folder);
  const fs::path exe = folder / ("game" + w.stand_in.extension().string());
  if (!fs::exists(exe)) fs::copy_file(w.stand_in, exe);
  ChildOptions options;
  options.extra_env = {{"TALDRIN_STAND_IN_MODE", "wait"},
                 {"TALDRIN_STAND_IN_RELEASE", path_to_utf8(folder / "release")},
                 {"TALDRIN_STAND_IN_OUT", path_to_utf8(folder / "runs.txt")}};
  w.running[title] = std::make_unique<ChildProcess>(exe, std::vector<std::string>{}, options);
}

void stop_game(World& w, const std::string& title) {
  auto it = w.running.find(title);
  if (it == w.running.end()) return;
  it->second->terminate();
  it->second->wait_for(std::chrono::seconds(10));
  w.running.erase(it);
}

Json run(World& w, const Json& c) {
  const std::string cmd = c.value("cmd", "");
  Tracker& t = *w.tracker;
  if (cmd == "cycle") {
    t.tick();
    t.beat();
    t.flush();
  } else if (cmd == "advance") {
    clock_us += static_cast<long long>(c.at("seconds").get<double>() * 1e6);
  } else if (cmd == "start_game") {
    start_game(w, c.at("title"));
  } else if (cmd == "stop_game") {
    stop_game(w, c.at("title"));
  } else if (cmd == "update") {
    set_pending_update(c.value("offer", Json()));
    set_update_state(c.value("state", "idle"));
  } else if (cmd == "notice") {
    save_config({{"pending_notice", c.at("notice")}});
  } else if (cmd == "epic_link") {
    if (c.at("name").is_null()) {
      std::error_code ec;
      fs::remove(profile().epic_token_file, ec);
    } else {
      _epic_save_token({{"access_token", "a"}, {"refresh_token", "r"},
                        {"expires_at", "2099-01-01T00:00:00.000Z"}, {"displayName", c.at("name")}});
    }
  } else if (cmd == "epic_state") {
    t.with_state([&](TrackerState& s) {
      s.epic_error = c.value("error", "");
      if (c.contains("exact") && !c["exact"].is_null()) s.epic_exact = c["exact"].get<bool>();
      else s.epic_exact.reset();
    });
  } else if (cmd == "server") {
    // The address the sign-in form is pre-filled with, as the snapshot gives it.
    t.with_state([&](TrackerState& s) { s.client->server = c.at("value").get<std::string>(); });
  } else if (cmd == "error") {
    t.with_state([&](TrackerState& s) { s.last_error = c.at("text"); });
  } else if (cmd == "log") {
    for (const auto& line : c.at("lines")) log(line.get<std::string>());
  } else if (cmd == "sessions_fail") {
    // The next `times` deliveries fail as with a server that is down.
    w.server.force("/api/players/" + std::to_string(PLAYER) + "/sessions", 503, "<html>weg</html>", "text/html",
                   c.value("times", 1));
  } else if (cmd == "history") {
    // Sessions kept as if queued, oldest first; those marked "delivered" as if delivered.
    Json delivered = Json::array();
    for (Json record : c.at("sessions")) {
      const bool sent = record.value("delivered", false);
      record.erase("delivered");
      history_add(record);
      if (sent) delivered.push_back(record);
    }
    history_mark_delivered(delivered);
  } else if (cmd == "state") {
    return {{"state", t.snapshot()}, {"delivered", w.server.player_data(PLAYER)}};
  } else if (cmd == "quit") {
    for (auto& [title, child] : w.running) child->terminate();
    std::fflush(stdout);
    std::_Exit(0);
  } else {
    return {{"error", "unbekannt: " + cmd}};
  }
  return {{"ok", true}};
}

}  // namespace

// argv: the stand-in program, a folder for the games' install folders, then
// the library titles.
int main(int argc, char** argv) {
  // "MIT EPIC VERBINDEN" starts the sign-in process from this program's own
  // file; here it stands in for that process and does nothing, so the page
  // tests steer the Epic card alone.
  if (argc > 1 && std::string_view(argv[1]) == "--epic-login") return 0;
  if (argc < 3) {
    std::fprintf(stderr, "usage: ui_harness STAND_IN GAMES_DIR TITLE...\n");
    return 2;
  }
  init_profile();
  clock_us = std::chrono::duration_cast<std::chrono::microseconds>(system_now().time_since_epoch()).count();
  static World world;
  world.stand_in = argv[1];
  world.games_dir = argv[2];
  std::vector<ServerGame> library;
  for (int i = 3; i < argc; ++i) {
    library.push_back({argv[i], normalize(argv[i])});
    world.inventory.set(folder_key(path_to_utf8(game_folder(world, argv[i]))), {argv[i], "steam"});
  }
  world.server.add_user("anna", "pw", PLAYER);
  world.server.add_player(PLAYER, "Anna", {});
  world.server.set_library(PLAYER, library);

  TrackerSeams seams;
  seams.clock = harness_now;
  seams.inventory = [] { return world.inventory; };
  seams.request_timeout = std::chrono::milliseconds(5000);
  world.tracker = Tracker::unconfigured(seams).release();
  const std::string url = start_ui_server(*world.tracker);
  std::cout << json_line({{"url", url}, {"key", control_key()}, {"taldrin", world.server.url()}}) << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    Json answer;
    try {
      answer = run(world, Json::parse(line));
    } catch (const std::exception& e) {
      answer = {{"error", e.what()}};
    }
    std::cout << json_line(answer) << std::endl;
  }
  return 0;
}
