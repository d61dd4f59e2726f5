#include "support/stand_in.h"

#include <sstream>
#include <thread>

#include "common/text.h"
#include "support/test_env.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>

#include <filesystem>
#include <fstream>
#endif

namespace taldrin::testing {
namespace fs = std::filesystem;
namespace {

// wait_until checks its condition every 10 ms.
constexpr auto POLL_STEP = std::chrono::milliseconds(10);

// Returns the first run with that pid, or null, so end lines for an unknown pid are ignored.
StandInRun* run_with_pid(std::vector<StandInRun>& runs, int pid) {
  for (auto& run : runs) {
    if (run.pid == pid) return &run;
  }
  return nullptr;
}

}  // namespace

fs::path stand_in_exe() {
#ifdef _WIN32
  return binary_dir() / "taldrin_stand_in.exe";
#else
  return binary_dir() / "taldrin_stand_in";
#endif
}

std::vector<StandInRun> read_stand_in_runs(const fs::path& record_file) {
  std::vector<StandInRun> runs;
  std::istringstream in(read_bytes(record_file));
  std::string line;
  StandInRun* current = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("start ", 0) == 0) {
      // A "start PID" line opens a run; the detail lines that follow attach to it until the next
      // start.
      runs.push_back(StandInRun{std::stoi(line.substr(6)), {}, {}, std::nullopt, false, false});
      current = &runs.back();
    } else if (line.rfind("arg:", 0) == 0 && current) {
      current->args.push_back(line.substr(4));
    } else if (line.rfind("key:", 0) == 0 && current) {
      // Sets control_key, which stays nullopt when the run wrote no key line; a later key line
      // replaces an earlier one.
      current->control_key = line.substr(4);
    } else if (line.rfind("fd:", 0) == 0 && current) {
      current->fds.push_back(line.substr(3));
    } else if (line.rfind("exit ", 0) == 0) {
      // End lines find their run by pid rather than taking the latest start, so runs of processes
      // that overlap are marked correctly.
      if (auto* run = run_with_pid(runs, std::stoi(line.substr(5)))) run->exited = true;
    } else if (line.rfind("interrupted ", 0) == 0) {
      if (auto* run = run_with_pid(runs, std::stoi(line.substr(12)))) run->interrupted = true;
    }
  }
  return runs;
}

#ifndef _WIN32
namespace {
bool thread_alive(const std::filesystem::path& stat_file) {
  std::ifstream stat(stat_file);
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The command name in parentheses may hold spaces or ')', so the state is read after the last
  // ')': in "1234 (game) S 1", close is 10 and text[12] is 'S'.
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  char state = text[close + 2];
  // Z is a zombie and X a dead task; any other state counts as running.
  return state != 'Z' && state != 'X';
}
}  // namespace
#endif

ChildOptions playing_game_options(const fs::path& folder, std::optional<int> minutes) {
  ChildOptions options;
  options.output = ChildOutput::discard;
  options.extra_env = {{"TALDRIN_STAND_IN_MODE", "wait"},
                       {"TALDRIN_STAND_IN_OUT", path_to_utf8(folder / "runs.txt")},
                       {"TALDRIN_STAND_IN_RELEASE", path_to_utf8(folder / "quit")}};
  if (minutes) options.extra_env.push_back({"TALDRIN_STAND_IN_MINUTES", std::to_string(*minutes)});
  return options;
}

bool process_alive(int pid) {
#ifdef _WIN32
  // A pid that cannot be opened, because the process is gone or access is denied, counts as ended.
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return false;
  DWORD code = 0;
  // A failed exit-code query also counts as ended.
  bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
#else
  // A process whose main thread has ended shows as a zombie while its other
  // threads still run and its parent cannot reap it yet: it lives while any thread does.
  std::error_code error;
  // With an error_code, a missing task folder gives an empty iteration and so false, instead of an
  // exception.
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/task", error)) {
    if (thread_alive(task.path() / "stat")) return true;
  }
  return false;
#endif
}

// Errors are ignored on both platforms, so a pid that has already ended is passed over silently;
// Windows ends it with exit code 1.
void kill_process(int pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!h) return;
  TerminateProcess(h, 1);
  CloseHandle(h);
#else
  ::kill(pid, SIGKILL);
#endif
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // At the deadline done is asked once more, so a condition met during the last sleep still
    // counts; a 30 s limit allows about 3000 checks.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(POLL_STEP);
  }
  return true;
}

}  // namespace taldrin::testing
