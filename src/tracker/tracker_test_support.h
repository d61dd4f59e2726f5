// Shared pieces of the tracker tests: a clock the test moves by hand (wall,
// steady and awake time each on its own), a local server with one player,
// and a tracker signed in to it.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "discovery/game_inventory.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "support/test_env.h"
#include "tracker/tracker.h"

namespace taldrin::testing {

class FakeClock {
 public:
  TimePoint now() const { return TimePoint(std::chrono::microseconds(wall_us_.load())); }
  ClockReading reading() const {
    return {now(), std::chrono::microseconds(steady_us_.load()), std::chrono::microseconds(awake_us_.load())};
  }
  // Time passes with the machine awake.
  void advance(double seconds) {
    const auto us = micros(seconds);
    wall_us_ += us;
    steady_us_ += us;
    awake_us_ += us;
  }
  // The machine sleeps: the awake clock stands still.
  void sleep(double seconds) {
    wall_us_ += micros(seconds);
    steady_us_ += micros(seconds);
  }
  // Somebody sets the wall clock; no time passes.
  void set_wall_by(double seconds) { wall_us_ += micros(seconds); }
  Clock as_clock() { return [this] { return reading(); }; }

 private:
  static long long micros(double seconds) { return static_cast<long long>(seconds * 1e6); }
  std::atomic<long long> wall_us_{1710007451250113LL};  // 2024-03-09T18:04:11.250113 UTC
  std::atomic<long long> steady_us_{5000000000LL};
  std::atomic<long long> awake_us_{4000000000LL};
};

constexpr std::int64_t PLAYER = 7;

// A Windows path as this system's processes show it: on Linux with slashes.
inline std::string exe_path(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string p = path;
  for (auto& c : p) if (c == '\\') c = '/';
  return p;
#endif
}

// A profile, a server with user "anna"/"pw" owning `titles`, and an
// inventory with one install folder per entry of `installed`.
struct TrackerFixture {
  ScopedProfile profile;
  LocalTaldrinServer server;
  FakeClock clock;
  GameInventory inventory;

  explicit TrackerFixture(const std::vector<std::string>& titles) {
    server.add_user("anna", "pw", PLAYER);
    std::vector<ServerGame> games;
    for (const auto& t : titles) games.push_back({t, normalize(t)});
    server.add_player(PLAYER, "Anna", {});
    server.set_library(PLAYER, games);
  }

  void install(const std::string& folder, const std::string& title, const std::string& store) {
    inventory.set(folder, {title, store});
  }

  TrackerSeams seams() {
    TrackerSeams s;
    s.clock = clock.as_clock();
    s.inventory = [this] { return inventory; };
    s.processes = [] { return std::vector<std::string>{}; };
    s.poll_wait = std::chrono::milliseconds(20);
    s.idle_wait = std::chrono::milliseconds(20);
    s.request_timeout = std::chrono::milliseconds(3000);
    return s;
  }

  // A tracker signed in as anna, with library and inventory loaded.
  std::unique_ptr<Tracker> ready_tracker() {
    auto tracker = std::make_unique<Tracker>(server.url(), seams());
    auto client = tracker->with_state([](TrackerState& s) { return s.client; });
    Json user = client->login("anna", "pw");
    tracker->with_state([&](TrackerState& s) { s.user = user; });
    tracker->refresh_library();
    server.clear_requests();
    return tracker;
  }

  Json queued() const { return json_parse(read_bytes(profile.dir() / "pending_sessions.json")).value_or(Json::array()); }
};

}  // namespace taldrin::testing
