// The full executable paths of the running processes, as the system reports
// them (Win32 form on Windows), in enumeration order, and on Linux what Wine
// and Steam's launcher show of the game behind them. Processes that cannot be
// opened or queried are silently missing; nothing fails outward.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace taldrin {

std::vector<std::string> running_executables();

// What one running process tells about the game it may be, in the order
// detection tries it.
struct ProcessClues {
  std::string steam_app_id;        // Steam's reaper: the N of "AppId=N" (the game it launched)
  std::vector<std::string> paths;  // its executable, or for a Wine loader the game it runs
  std::string heroic_app_name;     // HEROIC_APP_NAME of a Wine process started by Heroic for Epic
  std::string env_steam_app_id;    // SteamAppId of a Wine process ("0" never)
};

// Every process this user may look at, in enumeration order. On Windows each
// gives its executable path alone; on Linux Wine loaders and Steam's reaper
// say which game they run.
std::vector<ProcessClues> running_processes();

// running_processes for a caller that looks cycle after cycle. On Linux it
// remembers what it read of each process and reads again only what may have
// changed; on Windows each call looks afresh.
class ProcessScan {
 public:
  ProcessScan();
  ~ProcessScan();
  ProcessScan(const ProcessScan&) = delete;
  ProcessScan& operator=(const ProcessScan&) = delete;
  std::vector<ProcessClues> processes();

 private:
  struct Memory;
  std::unique_ptr<Memory> memory_;
};

}  // namespace taldrin
