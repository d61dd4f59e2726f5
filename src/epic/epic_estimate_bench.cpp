// The catalogue cache is decoded during start-up, before the tray shows; a
// large launcher cache (thousands of items) must stay well below a second.
#include <benchmark/benchmark.h>

#include "epic/epic_estimate.h"
#include "epic/epic_text.h"

namespace taldrin {
namespace {

constexpr int CACHE_ITEMS = 5000;

std::string synthetic_cache() {
  Json items = Json::array();
  for (int i = 0; i < CACHE_ITEMS; ++i) {
    items.push_back({{"id", std::to_string(i)},
                     {"namespace", "ns" + std::to_string(i % 97)},
                     {"title", "Game number " + std::to_string(i)},
                     {"description", std::string(200, 'd')},
                     {"categories", {{{"path", i % 3 ? "games" : "addons"}}, {{"path", "applications"}}}}});
  }
  return base64_encode(items.dump());
}

void BM_CatalogCacheTitles(benchmark::State& state) {
  std::string cache = synthetic_cache();
  for (auto _ : state) {
    EpicTitles titles;
    add_catalog_cache_titles(cache, titles);
    benchmark::DoNotOptimize(titles);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cache.size()));
}
BENCHMARK(BM_CatalogCacheTitles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace taldrin
