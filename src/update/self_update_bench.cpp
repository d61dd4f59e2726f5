// Applying an update of the real size: download of a 23 MB executable from
// the local Taldrin server (run as its own process, so that only the
// tracker's side is measured), SHA-256 check, and the swap on disk.
// Reports the time per update and the peak memory the update adds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "common/text.h"
#include "platform/env.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "profile/profile_dir.h"
#include "update/self_update.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// 23 << 20 = 24,117,248 bytes, a multiple of 8, so the fill loop below covers every byte.
constexpr std::size_t FILE_BYTES = 23u << 20;
constexpr const char* FILE_PATH = "/static/TaldrinTracker-9.0.exe";

// A kB figure from /proc/self/status ("VmRSS", "VmHWM").
double status_mb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}

// Called before each measured update so that the VmHWM read afterwards belongs to that update.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct UpdateWorld {
  // A random suffix keeps concurrent runs out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("taldrin-bench-update-" + std::to_string(std::random_device{}()));
  std::optional<ChildProcess> server;
  std::string url;
  UpdateSetup setup;
  Json offer;

  UpdateWorld() {
    fs::create_directories(root / "program");
    set_env("APPDATA", path_to_utf8(root));
    init_profile();
    start_server();
    std::string body(FILE_BYTES, '\0');
    // A fixed seed makes each run upload the same bytes.
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= body.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(body.data() + i, &v, 8);
    }
    // The file is put on the server once; every iteration downloads it again.
    post("/_control/static?path=" + std::string(FILE_PATH), body);
    // The offer is built here, so the manifest is never fetched and only download, check and swap
    // are timed.
    offer = {{"version", "9.0"}, {"file", FILE_PATH}, {"sha256", sha256_hex(body)}, {"notes", Json::array()},
             {"current", "1.9.0"}};
    // Set by hand so the update runs in any build, Linux included.
    setup.can_update = true;
    setup.exe = root / "program" / "TaldrinTracker.exe";
  }
  ~UpdateWorld() {
    if (server) server->terminate();
    fs::remove_all(root);
  }

  void start_server() {
    ChildOptions options;
    options.output = ChildOutput::file;
    options.output_file = root / "server.txt";
    server.emplace(current_executable().parent_path() / "taldrin-server", std::vector<std::string>{}, options);
    const std::string prefix = "listening on ";
    // Up to 200 polls 50 ms apart, about 10 s, wait for the server's first output line, "listening
    // on <url>".
    for (int i = 0; i < 200 && url.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(options.output_file);
      std::string line;
      if (std::getline(in, line) && line.rfind(prefix, 0) == 0) url = line.substr(prefix.size());
    }
    if (url.empty()) throw std::runtime_error("taldrin-server did not start");
  }

  void post(const std::string& path, const std::string& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = url + path;
    request.body = body;
    request.headers = {{"Content-Type", "application/octet-stream"}};
    // The answer is not checked; a failed upload shows up as a failed update later.
    http_send(request);
  }

  void reset_files() {
    // The last iteration left the new build under the program's name and the running one as
    // .old.exe. Both are reset so each iteration starts alike.
    std::ofstream(setup.exe, std::ios::binary) << "running build";
    fs::remove(swap_files_for(setup.exe).old_exe);
  }
};

void BM_DownloadVerifySwap23MB(benchmark::State& state) {
  UpdateWorld world;
  double peak_added = 0;
  for (auto _ : state) {
    // Resetting the files and taking the RSS baseline stay out of the timed part.
    state.PauseTiming();
    world.reset_files();
    reset_peak_memory();
    const double before = status_mb("VmRSS");
    state.ResumeTiming();
    if (!_apply_update(world.url, world.offer, world.setup)) state.SkipWithError("update failed");
    // Peak minus the RSS before the update is the memory the update adds; the largest figure over
    // the iterations is kept.
    peak_added = std::max(peak_added, status_mb("VmHWM") - before);
  }
  state.counters["peak_added_MB"] = peak_added;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_BYTES));
}
// Real time, since the download's duration is spent mostly waiting on the server process, not in
// this process's CPU.
BENCHMARK(BM_DownloadVerifySwap23MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace taldrin
