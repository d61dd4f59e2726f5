/*
 * Wraps a ChildProcess running the tracker with APPDATA pointed at a test folder and its console
 * output sent to console.txt there, while the log readers join the files under Taldrin/logs in
 * that folder. Polling helpers wait for log text, for an exit after repeated interrupts, or for a
 * plain exit, terminating the child when a wait runs out; the destructor terminates a child still
 * running.
 */
#include "support/tracker_process.h"

#include <algorithm>
#include <thread>

#include "common/text.h"

namespace taldrin::testing {
namespace fs = std::filesystem;
namespace {

ChildOptions options_for(const fs::path& appdata,
                         const std::vector<std::pair<std::string, std::string>>& extra_env) {
  ChildOptions o;
  o.output = ChildOutput::file;
  o.output_file = appdata / "console.txt";
  o.extra_env = extra_env;
  // APPDATA is added after the caller's variables on every call, whatever extra_env already holds.
  o.extra_env.emplace_back("APPDATA", path_to_utf8(appdata));
  return o;
}

}  // namespace

fs::path tracker_program() {
#ifdef _WIN32
  return binary_dir() / "TaldrinTracker.exe";
#else
  return binary_dir() / "taldrin-tracker";
#endif
}

TrackerProcess::TrackerProcess(const fs::path& appdata, const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& extra_env,
                               const fs::path& program)
    : appdata_(appdata), child_(program, args, options_for(appdata, extra_env)) {}

std::string TrackerProcess::log_text() const { return read_log_text(appdata_); }

std::string TrackerProcess::read_log_text(const fs::path& appdata) {
  std::string all;
  std::error_code ec;
  const fs::path dir = appdata / "Taldrin" / "logs";
  if (!fs::is_directory(dir, ec)) return all;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec)) files.push_back(e.path());
  // Sorting makes the joined text follow file-name order instead of the unspecified order of
  // directory iteration.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) all += read_bytes(f);
  return all;
}

std::string TrackerProcess::console_text() const { return read_bytes(appdata_ / "console.txt"); }

bool TrackerProcess::wait_for_log(const std::string& text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (log_text().find(text) != std::string::npos) return true;
    // Once the child has ended no more lines can come, so one last read decides at once; it also
    // catches lines written between the first check and the exit.
    if (!child_.running()) return log_text().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TrackerProcess::~TrackerProcess() {
  if (!child_.running()) return;
  child_.terminate();
  child_.wait_for(std::chrono::seconds(10));
}

std::optional<int> TrackerProcess::interrupt_and_wait(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The program may not listen for the interrupt yet right after its start.
  while (std::chrono::steady_clock::now() < end) {
    if (!child_.running()) break;
    child_.interrupt();
    // Each round sends the interrupt again and waits up to 500 ms, so an interrupt sent before the
    // program listens is repeated; a 60 s limit allows about 120 rounds.
    if (auto code = child_.wait_for(std::chrono::milliseconds(500))) return code;
  }
  // A zero wait only reads the status: the exit code if the child has ended, nullopt if it still
  // runs after the limit.
  return child_.wait_for(std::chrono::milliseconds(0));
}

std::optional<int> TrackerProcess::wait(std::chrono::seconds limit) {
  auto code = child_.wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
  // On timeout the child is terminated so it does not outlive the test, and nullopt is still
  // returned.
  if (!code) child_.terminate();
  return code;
}

}  // namespace taldrin::testing
