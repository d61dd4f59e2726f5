// What the checkpoint of running games costs: the bytes it writes in an hour
// of play with two games open, and a poll cycle that rewrites it against one
// that does not.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>

#include "common/text.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "platform/env.h"
#include "platform/files.h"
#include "profile/profile_dir.h"
#include "tracker/checkpoint.h"
#include "tracker/tracker.h"

namespace taldrin {
namespace {

// 2000 installed titles and 300 unrelated processes give each tick a large inventory and process
// list to match against.
constexpr int kCheckpointInstalled = 2000;
constexpr int kCheckpointProcesses = 300;

struct CheckpointWorld {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "taldrin-bench-checkpoint";
  LocalTaldrinServer server;
  GameInventory inventory;
  std::vector<std::string> processes;
  // A fixed start in microseconds; the clock seam derives all three fields from this one counter,
  // so advance moves wall, steady and awake time together and no sleep is ever seen.
  std::atomic<long long> clock_us{1710007451250113LL};
  std::unique_ptr<Tracker> tracker;

  CheckpointWorld() {
    std::filesystem::remove_all(root);
    set_env("APPDATA", path_to_utf8(root));
    init_profile();
    std::vector<ServerGame> library;
    for (int i = 0; i < kCheckpointInstalled; ++i) {
      const std::string title = "Spiel Nummer " + std::to_string(i);
      inventory.set("/games/steamapps/common/spiel" + std::to_string(i), {title, "steam"});
      // Every fourth installed title is also in the server library.
      if (i % 4 == 0) library.push_back({title, normalize(title)});
    }
    for (int i = 0; i < kCheckpointProcesses; ++i)
      processes.push_back("/usr/lib/system/dienst" + std::to_string(i));
    processes.push_back("/games/steamapps/common/spiel8/bin/spiel.exe");
    processes.push_back("/games/steamapps/common/spiel12/bin/spiel.exe");
    server.add_user("bench", "pw", 1);
    server.add_player(1, "Bench", {});
    server.set_library(1, library);

    TrackerSeams seams;
    seams.clock = [this] {
      const std::chrono::microseconds us(clock_us.load());
      return ClockReading{TimePoint(us), us, us};
    };
    seams.inventory = [this] { return inventory; };
    seams.processes = [this] { return processes; };
    tracker = std::make_unique<Tracker>(server.url(), seams);
    tracker->with_state([](TrackerState& s) { return s.client; })->login("bench", "pw");
    tracker->refresh_library();
  }
  ~CheckpointWorld() { std::filesystem::remove_all(root); }

  // Seconds become whole microseconds; 15 becomes 15000000.
  void advance(double seconds) { clock_us += static_cast<long long>(seconds * 1e6); }
  // The checkpoint check runs both before and after flush, and the server's recorded requests are
  // cleared each cycle so they do not pile up across iterations.
  void cycle() {
    tracker->tick();
    tracker->beat();
    tracker->checkpoint_if_due();
    tracker->flush();
    tracker->checkpoint_if_due();
    server.clear_requests();
  }
};

// A function-local static builds the world once, on first use, and all three benchmarks share it,
// so clock and tracker state carry over from one benchmark to the next.
CheckpointWorld& checkpoint_world() {
  static CheckpointWorld w;
  return w;
}

// An hour of play, cycle by cycle, counting what reached the disk.
void BM_CheckpointHourOfPlay(benchmark::State& state) {
  CheckpointWorld& w = checkpoint_world();
  double bytes = 0, writes = 0;
  for (auto _ : state) {
    bytes = writes = 0;
    std::string last;
    // 240 cycles of 15 s make the hour; a write is counted only when the file differs from the
    // previous cycle's contents, so a rewrite with identical bytes goes uncounted.
    for (int i = 0; i < 3600 / 15; ++i) {
      w.advance(15);
      w.cycle();
      // A missing file reads as an empty string.
      std::string now = read_file(checkpoint_file()).value_or("");
      if (now != last) {
        bytes += static_cast<double>(now.size());
        ++writes;
        last = std::move(now);
      }
    }
  }
  state.counters["bytes_per_hour"] = bytes;
  state.counters["writes_per_hour"] = writes;
}
// Iterations(1) because one iteration already simulates a full hour and the counters keep only the
// last iteration's totals.
BENCHMARK(BM_CheckpointHourOfPlay)->Unit(benchmark::kMillisecond)->Iterations(1);

// One cycle with two games open, the checkpoint due every time.
void BM_PollCycleWritingCheckpoint(benchmark::State& state) {
  CheckpointWorld& w = checkpoint_world();
  for (auto _ : state) {
    // Advancing by CHECKPOINT_SECONDS before each cycle makes the checkpoint due every time.
    w.advance(CHECKPOINT_SECONDS.count());
    w.cycle();
  }
}
BENCHMARK(BM_PollCycleWritingCheckpoint)->Unit(benchmark::kMillisecond);

// The same cycle when the checkpoint is not due.
void BM_PollCycleCheckpointNotDue(benchmark::State& state) {
  CheckpointWorld& w = checkpoint_world();
  // One due cycle writes the checkpoint first, so the timed cycles, with the clock standing still,
  // find it not due.
  w.advance(CHECKPOINT_SECONDS.count());
  w.cycle();
  for (auto _ : state) w.cycle();
}
BENCHMARK(BM_PollCycleCheckpointNotDue)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace taldrin
