#include "platform/process_wait.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

namespace taldrin {
namespace {

constexpr auto POLL_STEP = std::chrono::milliseconds(50);

// A process that has ended but is not yet reaped by its parent counts as ended.
bool has_ended(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

bool wait_for_process_end(int pid, std::chrono::milliseconds limit) {
  if (pid <= 0) return true;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!has_ended(pid)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(POLL_STEP);
  }
  return true;
}

}  // namespace taldrin
