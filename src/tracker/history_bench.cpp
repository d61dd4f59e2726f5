// What the player's record costs: the page's history answer over a full
// history (read, newest fifty, seven days split at local midnights), and one
// closed session added to it. Both run rarely (the page fetches only after a
// change, a session closes every few minutes at most); the goal is well under
// a millisecond of work for each.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/text.h"
#include "platform/env.h"
#include "profile/profile_dir.h"
#include "tracker/history.h"

namespace taldrin {
namespace {

struct HistoryWorld {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "taldrin-bench-history";
  TimePoint now = system_now();

  HistoryWorld() {
    std::filesystem::remove_all(root);
    set_env("APPDATA", path_to_utf8(root));
    init_profile();
    history_claim("https://taldrin.example.org", 1);
    // One session every 50 minutes: the full history spans the week.
    for (std::size_t i = 0; i < HISTORY_KEEP; ++i) history_add(record(HISTORY_KEEP - i));
  }
  ~HistoryWorld() { std::filesystem::remove_all(root); }

  Json record(std::size_t back) const {
    const TimePoint start = now - std::chrono::minutes(50 * back);
    return Json{{"title", "Spiel Nummer " + std::to_string(back % 17)}, {"store", "steam"},
                {"started_at", utc_stamp(start)}, {"ended_at", utc_stamp(start + std::chrono::minutes(40))},
                {"seconds", 2400}};
  }
};

HistoryWorld& history_world() {
  static HistoryWorld w;
  return w;
}

void BM_HistoryView(benchmark::State& state) {
  HistoryWorld& w = history_world();
  for (auto _ : state) benchmark::DoNotOptimize(history_view(w.now));
}
BENCHMARK(BM_HistoryView)->Unit(benchmark::kMicrosecond);

void BM_HistoryAddToAFullHistory(benchmark::State& state) {
  HistoryWorld& w = history_world();
  const Json record = w.record(0);
  for (auto _ : state) history_add(record);
}
BENCHMARK(BM_HistoryAddToAFullHistory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace taldrin
