// What the tracker costs the player's PC: one poll cycle (detection over the
// running processes, presence and an empty delivery against the local
// server) and one status snapshot at the page's two-second rhythm.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/text.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "platform/env.h"
#include "profile/profile_dir.h"
#include "tracker/tracker.h"

namespace taldrin {
namespace {

// One in four installed games goes into the server library (i % 4 == 0, so 500 of 2000).
constexpr int kInstalled = 2000;
constexpr int kProcesses = 300;

struct World {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "taldrin-bench-poll";
  LocalTaldrinServer server;
  GameInventory inventory;
  std::vector<std::string> processes;
  std::unique_ptr<Tracker> tracker;

  World() {
    // Leftovers from an earlier run are removed first, so they cannot change what is measured.
    std::filesystem::remove_all(root);
    // APPDATA has to point at the temp root before init_profile, so the profile files land there.
    set_env("APPDATA", path_to_utf8(root));
    init_profile();
    std::vector<ServerGame> library;
    for (int i = 0; i < kInstalled; ++i) {
      const std::string title = "Spiel Nummer " + std::to_string(i);
      inventory.set("/games/steamapps/common/spiel" + std::to_string(i), {title, "steam"});
      if (i % 4 == 0) library.push_back({title, normalize(title)});
    }
    // 300 unrelated processes plus one inside spiel8's folder; 8 % 4 == 0, so that game is in the
    // library and each tick finds one match.
    for (int i = 0; i < kProcesses; ++i) processes.push_back("/usr/lib/system/dienst" + std::to_string(i));
    processes.push_back("/games/steamapps/common/spiel8/bin/spiel.exe");
    server.add_user("bench", "pw", 1);
    server.add_player(1, "Bench", {});
    server.set_library(1, library);

    TrackerSeams seams;
    // The seams capture this; World lives as a function-local static, so the pointer stays valid
    // for the run.
    seams.inventory = [this] { return inventory; };
    seams.processes = [this] { return processes; };
    tracker = std::make_unique<Tracker>(server.url(), seams);
    // Logs in on the tracker's own client, because refresh_library needs a signed-in session.
    tracker->with_state([](TrackerState& s) { return s.client; })->login("bench", "pw");
    tracker->refresh_library();
  }
  ~World() { std::filesystem::remove_all(root); }
};

World& world() {
  // Built once and shared by both benchmarks, so the setup cost stays outside the timed loops.
  static World w;
  return w;
}

void BM_PollCycle(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    w.tracker->tick();
    w.tracker->beat();
    w.tracker->flush();
    // Keeps the server's recorded requests from growing across iterations.
    w.server.clear_requests();
  }
}
BENCHMARK(BM_PollCycle)->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& state) {
  World& w = world();
  // DoNotOptimize keeps the snapshot from being discarded as unused.
  for (auto _ : state) benchmark::DoNotOptimize(w.tracker->snapshot());
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace taldrin
