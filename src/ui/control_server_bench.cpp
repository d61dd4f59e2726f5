// What the control server costs: GET /state answered to four clients polling
// at once over loopback (throughput and the 99th percentile of one answer),
// the resident memory a started server adds, and the size of the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "common/text.h"
#include "platform/env.h"
#include "profile/profile_dir.h"
#include "tracker/tracker.h"
#include "ui/control_page.h"
#include "ui/control_server.h"

namespace taldrin {
namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Micros = std::chrono::duration<double, std::micro>;

// Resident memory of this process in KiB.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct World {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "taldrin-bench-ui";
  std::unique_ptr<Tracker> tracker;
  std::unique_ptr<ControlServer> server;
  long rss_before_kib = 0;
  long rss_added_kib = 0;

  World() {
    std::filesystem::remove_all(root);
    set_env("APPDATA", path_to_utf8(root));
    init_profile();
    TrackerSeams seams;
    seams.inventory = [] { return GameInventory(); };
    tracker = Tracker::unconfigured(seams);
    (void)tracker->snapshot();  // the snapshot's own first-use costs are not the server's
    rss_before_kib = resident_kib();
    server = std::make_unique<ControlServer>(*tracker);
    rss_added_kib = resident_kib() - rss_before_kib;
  }
};

World& world() {
  static World w;
  return w;
}

// One poll as the page makes it: connect, GET /state, read to the close.
void get_state(asio::io_context& io, const tcp::endpoint& endpoint, const std::string& request) {
  tcp::socket socket(io);
  socket.connect(endpoint);
  asio::write(socket, asio::buffer(request));
  std::string answer;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  if (answer.rfind("HTTP/1.1 200", 0) != 0) throw std::runtime_error("answer: " + answer.substr(0, 40));
}

void BM_StateFourClients(benchmark::State& state) {
  World& w = world();
  asio::io_context io;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), w.server->port());
  const std::string request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(w.server->port()) +
                              "\r\nX-Taldrin-Key: " + w.server->key() + "\r\n\r\n";
  std::vector<double> latencies;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    get_state(io, endpoint, request);
    latencies.push_back(Micros(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(latencies.begin(), latencies.end());
  const double p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  state.counters["p99_us"] = benchmark::Counter(p99, benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateFourClients)->Threads(4)->UseRealTime();

// Resident memory the server adds: once started, and after the load above
// (client sockets included); and the page's size.
void BM_ServerFootprint(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(control_page().size());
  state.counters["rss_started_kib"] = static_cast<double>(w.rss_added_kib);
  state.counters["rss_after_load_kib"] = static_cast<double>(resident_kib() - w.rss_before_kib);
  state.counters["page_bytes"] = static_cast<double>(control_page().size());
}
BENCHMARK(BM_ServerFootprint)->Iterations(1);

}  // namespace
}  // namespace taldrin
