// One detection pass of the size a busy PC gives: 4,096 processes against an
// inventory of 2,000 games, a handful of them running.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "discovery/detect_running.h"
#include "discovery/normalize.h"
#include "platform/path_style.h"

namespace taldrin {
namespace {

constexpr int GAMES = 2000;
constexpr int PROCESSES = 4096;
constexpr int RUNNING_GAMES = 6;

// Turns the Windows-style literals into this platform's separator, so the same strings work on
// every platform.
std::string p(std::string path) {
  std::replace(path.begin(), path.end(), '\\', PATH_SEPARATOR);
  return path;
}

std::string game_folder(int i) {
  // Three folder styles chosen by i % 3, all in lower case like the lowered process paths that
  // detect_running looks up.
  if (i % 3 == 0) return p("c:\\program files\\epic games\\game number " + std::to_string(i));
  if (i % 3 == 1) return p("d:\\steamlibrary\\steamapps\\common\\game number " + std::to_string(i));
  return p("c:\\program files (x86)\\steam\\steamapps\\common\\game number " + std::to_string(i));
}

GameInventory inventory() {
  GameInventory games;
  for (int i = 0; i < GAMES; ++i) games.set(game_folder(i), {"Game Number " + std::to_string(i) + "\u2122", "steam"});
  return games;
}

std::set<std::string> library() {
  std::set<std::string> titles;
  // Every fourth game, 500 titles in all, is in the library; the running games 0, 100, ..., 500
  // are all multiples of four.
  for (int i = 0; i < GAMES; i += 4) titles.insert(normalize("Game Number " + std::to_string(i)));
  return titles;
}

std::vector<std::string> processes() {
  const char* system[] = {
      "C:\\Windows\\System32\\svchost.exe",
      "C:\\Windows\\System32\\RuntimeBroker.exe",
      "C:\\Program Files\\WindowsApps\\Microsoft.WindowsTerminal_1.18.3181.0_x64__8wekyb3d8bbwe\\WindowsTerminal.exe",
      "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Users\\Spieler\\AppData\\Local\\Discord\\app-1.0.9013\\Discord.exe",
      "C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win7x64\\steamwebhelper.exe",
      "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Steamworks Shared\\_CommonRedist\\setup.exe",
  };
  std::vector<std::string> procs;
  // Fills PROCESSES - 12 slots with the seven system paths in turn, leaving room for two paths per
  // running game so the total is exactly 4,096.
  for (int i = 0; procs.size() < PROCESSES - RUNNING_GAMES * 2; ++i) procs.push_back(p(system[i % 7]));
  for (int g = 0; g < RUNNING_GAMES; ++g) {
    std::string game = game_folder(g * 100), launcher = game;
    game.append(p("\\Binaries\\Win64\\Game-Win64-Shipping.exe"));
    launcher.append(p("\\launcher.exe"));
    // Each game's executable and launcher go in at g*600 and g*600+1, which spreads the matches
    // through the list. Both paths lie in one folder, so each game is counted once.
    procs.insert(procs.begin() + g * 600, game);
    procs.insert(procs.begin() + g * 600 + 1, launcher);
  }
  return procs;
}

void BM_DetectRunning(benchmark::State& state) {
  const GameInventory games = inventory();
  const std::set<std::string> titles = library();
  const std::vector<std::string> procs = processes();
  for (auto _ : state) benchmark::DoNotOptimize(detect_running(games, titles, procs));
  // Runs once more outside the timed loop to report how many games one pass finds.
  state.counters["found"] = static_cast<double>(detect_running(games, titles, procs).size());
}
BENCHMARK(BM_DetectRunning)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace taldrin
