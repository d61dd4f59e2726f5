// Cost of one log line (folder check, size query, open, append, close) and of
// reading the newest lines back from three full daily files for the page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "profile/log_files.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

constexpr int LINES_PER_FILE = 25000;  // about 2 MB, the size at which a file is set aside

struct BenchDir {
  fs::path path = fs::temp_directory_path() / ("taldrin-bench-" + std::to_string(std::random_device{}()));
  BenchDir() { fs::create_directories(path); }
  ~BenchDir() { fs::remove_all(path); }
};

std::tm bench_time(int day) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = day;
  t.tm_hour = 12;
  return t;
}

void BM_WriteLogLine(benchmark::State& state) {
  BenchDir dir;
  const std::tm when = bench_time(9);
  for (auto _ : state) write_log_line(dir.path, when, "gestartet: Baldur\xE2\x80\x99s Gate 3");
}
BENCHMARK(BM_WriteLogLine);

void BM_ReadLogFromFullFiles(benchmark::State& state) {
  BenchDir dir;
  for (int day = 1; day <= 4; ++day) {
    std::ofstream out(dir.path / daily_file_name(bench_time(day)), std::ios::binary);
    for (int i = 0; i < LINES_PER_FILE; ++i)
      out << "2024-03-0" << day << " 12:00:00  beendet: M\xC3\xBCller-Spiel \xE2\x80\x94 " << i << " min\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(read_log_in(dir.path, 400));
}
BENCHMARK(BM_ReadLogFromFullFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace taldrin
