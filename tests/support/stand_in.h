// Helpers around the stand-in program (tests/stand_in): its path, the runs
// it recorded, and whether a process still lives.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace taldrin::testing {

// The built stand-in beside the test program.
std::filesystem::path stand_in_exe();

// One start of the stand-in as recorded in its output file.
struct StandInRun {
  int pid = 0;
  std::vector<std::string> args;
  std::vector<std::string> fds;  // open descriptors, in "fds" mode only
  std::optional<std::string> control_key;  // the inherited TALDRIN_CONTROL_KEY
  bool exited = false;
  bool interrupted = false;
};

// Every recorded start, in the order the starts were written.
std::vector<StandInRun> read_stand_in_runs(const std::filesystem::path& record_file);

// How to start the stand-in as a game being played: it keeps running until a
// file "quit" appears in `folder` (or `minutes` have passed), records its runs
// in `folder`/runs.txt, and its output goes nowhere.
ChildOptions playing_game_options(const std::filesystem::path& folder,
                                  std::optional<int> minutes = std::nullopt);

// False once the process has ended: on Linux once none of its threads runs
// (a zombie counts as ended).
bool process_alive(int pid);
// Ends the process by force, as a player closing its window would.
void kill_process(int pid);

// Polls `done` until it holds or `limit` has passed; returns its last answer.
// A generous limit: it only bounds how long a broken test hangs.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace taldrin::testing
