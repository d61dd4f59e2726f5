// Runs the built tracker program as a child process with a profile of its
// own, for tests of the program from the outside.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_env.h"

namespace taldrin::testing {

// The tracker program beside the test program.
std::filesystem::path tracker_program();

class TrackerProcess {
 public:
  // Starts the program with `args`, APPDATA pointing at `appdata`, its output
  // appended to a file there.
  TrackerProcess(const std::filesystem::path& appdata, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& extra_env = {},
                 const std::filesystem::path& program = tracker_program());
  // Ends the program if a failed test left it running, so that it cannot
  // hold the single-instance lock for the tests after it.
  ~TrackerProcess();
  TrackerProcess(const TrackerProcess&) = delete;
  TrackerProcess& operator=(const TrackerProcess&) = delete;

  // Waits until a line of today's log contains `text`.
  bool wait_for_log(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
  // Ctrl+C, then the exit status (nullopt when it did not end in time).
  std::optional<int> interrupt_and_wait(std::chrono::seconds limit = std::chrono::seconds(60));
  std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(60));
  // Every line of the daily log files, and what the program printed.
  std::string log_text() const;
  // The same for a profile whether or not a tracker runs there.
  static std::string read_log_text(const std::filesystem::path& appdata);
  std::string console_text() const;
  ChildProcess& process() { return child_; }

 private:
  std::filesystem::path appdata_;
  ChildProcess child_;
};

}  // namespace taldrin::testing
