// A full inventory build over 2,000 manifests (1,500 Steam app manifests in
// two libraries and 500 Epic items), as each sign-in and every ten minutes.
#include <benchmark/benchmark.h>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/ignore_list.h"
#include "discovery/installed_games.h"

#include <fstream>
#include <random>

namespace taldrin {
namespace {
namespace fs = std::filesystem;

constexpr int STEAM_MANIFESTS = 1500;
constexpr int EPIC_ITEMS = 500;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void write_tree(const fs::path& base) {
  fs::path root = base / "Steam", second = base / "SteamLibrary";
  fs::create_directories(second);
  write_file(root / "steamapps" / "libraryfolders.vdf",
                       "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + path_to_utf8(second) + "\"\n\t}\n}\n");
  for (int i = 0; i < STEAM_MANIFESTS; ++i) {
    std::string id = std::to_string(100000 + i);
    write_file((i % 2 ? root : second) / "steamapps" / ("appmanifest_" + id + ".acf"),
                         "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"universe\"\t\t\"1\"\n\t\"name\"\t\t\"Game " +
                             id + "\u2122\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"Game " + id +
                             "\"\n\t\"LastUpdated\"\t\t\"1700000000\"\n\t\"SizeOnDisk\"\t\t\"123456789\"\n}\n");
  }
  for (int i = 0; i < EPIC_ITEMS; ++i) {
    Json item = {{"FormatVersion", 0}, {"bIsIncompleteInstall", false},
                 {"DisplayName", "Epic Game " + std::to_string(i)},
                 {"InstallLocation", "C:\\Program Files\\Epic Games\\Game" + std::to_string(i)},
                 {"AppName", "app" + std::to_string(i)}};
    write_file(base / "Epic" / "Manifests" / (std::to_string(i) + ".item"), item.dump(1, '\t'));
  }
}

void BM_InstalledGames(benchmark::State& state) {
  fs::path base = fs::temp_directory_path() / ("taldrin-bench-" + std::to_string(std::random_device{}()));
  write_tree(base);
  for (auto _ : state)
    benchmark::DoNotOptimize(_installed_games_from(base / "Steam", base / "Epic", _IGNORED_DEFAULT));
  state.counters["games"] =
      static_cast<double>(_installed_games_from(base / "Steam", base / "Epic", _IGNORED_DEFAULT).size());
  fs::remove_all(base);
}
BENCHMARK(BM_InstalledGames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace taldrin
