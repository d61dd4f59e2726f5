// normalize runs for every inventory entry at each build and for every
// matched process at each poll.
#include <benchmark/benchmark.h>

#include "discovery/normalize.h"

namespace taldrin {
namespace {

void BM_Normalize(benchmark::State& state) {
  const std::string titles[] = {
      "Starfall Chronicles\u2122: Deluxe Edition",
      "Knight's Oath & Sword+",
      "Gold Miners - Game of the Year",
      "The Elder Scrolls V: Skyrim Special Edition",
      "\u4f9d\u76d6\u4e4b\u4e66 book of yog",
      "\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3: \u0130stanbul Caf\u00e9",
      "Counter-Strike 2",
      "Half-Life Dedicated Server",
  };
  for (auto _ : state)
    for (const std::string& t : titles) benchmark::DoNotOptimize(normalize(t));
  state.SetItemsProcessed(state.iterations() * std::size(titles));
}
BENCHMARK(BM_Normalize);

}  // namespace
}  // namespace taldrin
