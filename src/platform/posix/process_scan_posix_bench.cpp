// One cycle's detection on a Deck-sized /proc: 1,000 processes, 50 of them
// Wine processes (a Proton game and its helpers) with full environments, two
// reapers, against an inventory of 500 games. Goal: at most 2 ms CPU a cycle
// once the tracker runs; the first cycle reads every process and costs more.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "discovery/detect_running.h"
#include "discovery/normalize.h"
#include "platform/posix/process_scan_posix.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

constexpr int PROCESSES = 1000;
constexpr int WINE_PROCESSES = 50;
constexpr int REAPERS = 2;
constexpr int GAMES = 500;
constexpr int ENVIRONMENT_VARIABLES = 120;  // Proton's environment is long
constexpr const char* LIBRARY = "/home/deck/.local/share/Steam/steamapps";

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string environment(int pid) {
  std::string env;
  for (int i = 0; i < ENVIRONMENT_VARIABLES; ++i)
    env += "VARIABLE_" + std::to_string(i) + "=/some/fairly/long/value/" + std::to_string(pid) + '\0';
  env += std::string("WINEPREFIX=") + LIBRARY + "/compatdata/1145360/pfx" + '\0' + "SteamAppId=1145360" + '\0';
  return env;
}

void write_proc(const fs::path& proc) {
  const std::string proton = std::string(LIBRARY) + "/common/Proton 9.0/files/bin/wine64-preloader";
  for (int pid = 1; pid <= PROCESSES; ++pid) {
    const fs::path dir = proc / std::to_string(pid);
    fs::create_directories(dir);
    std::string exe = "/usr/lib/program-" + std::to_string(pid % 40) + "/bin/program";
    std::string cmdline = exe + '\0' + "--option" + '\0';
    if (pid % (PROCESSES / WINE_PROCESSES) == 0) {
      exe = proton;
      cmdline = pid % 100 == 0 ? std::string("Z:\\home\\deck\\.local\\share\\Steam\\steamapps\\common\\Hades\\x64\\Hades.exe") + '\0'
                               : std::string("C:\\windows\\system32\\winedevice.exe") + '\0';
      write_file(dir / "environ", environment(pid));
    } else if (pid <= REAPERS) {
      exe = "/home/deck/.local/share/Steam/ubuntu12_32/reaper";
      cmdline = exe + '\0' + "SteamLaunch" + '\0' + "AppId=1145360" + '\0' + "--" + '\0' + "/x" + '\0';
    }
    fs::create_symlink(exe, dir / "exe");
    write_file(dir / "cmdline", cmdline);
  }
}

GameInventory inventory() {
  GameInventory games;
  for (int i = 0; i < GAMES; ++i) {
    const std::string key = std::string(LIBRARY) + "/common/game " + std::to_string(i);
    games.set(key, {"Game " + std::to_string(i), "steam"});
    games.set_launcher_id("steam:" + std::to_string(100000 + i), key);
  }
  games.set(std::string(LIBRARY) + "/common/hades", {"Hades", "steam"});
  games.set_launcher_id("steam:1145360", std::string(LIBRARY) + "/common/hades");
  return games;
}

// A fake /proc with the inventory and library that go with it; removed at the end.
struct DeckProc {
  DeckProc() { write_proc(base / "proc"); }
  ~DeckProc() { fs::remove_all(base); }
  const fs::path base =
      fs::temp_directory_path() / ("taldrin-proc-bench-" + std::to_string(std::random_device{}()));
  const std::string proc = (base / "proc").string();
  const GameInventory games = inventory();
  const std::set<std::string> library = {normalize("Hades"), normalize("Game 7")};
};

// A cycle of the running tracker: the reader has seen these processes before.
void BM_DetectionOnDeckProc(benchmark::State& state) {
  DeckProc deck;
  ProcReader reader(deck.proc);
  for (unsigned i = 0; i < PROCESS_YOUNG_SCANS; ++i) reader.scan();
  std::size_t running = 0;
  for (auto _ : state) {
    const std::vector<InstalledGame> found = detect_running(deck.games, deck.library, reader.scan());
    running = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["running"] = static_cast<double>(running);
}
BENCHMARK(BM_DetectionOnDeckProc)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The first cycle after the start, when every process is read.
void BM_DetectionOnDeckProcFirstCycle(benchmark::State& state) {
  DeckProc deck;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detect_running(deck.games, deck.library, _running_processes_in(deck.proc)));
  }
}
BENCHMARK(BM_DetectionOnDeckProcFirstCycle)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace taldrin
