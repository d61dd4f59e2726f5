// Reading /proc for running games: every process's exe link, and only for
// Steam's reaper and Wine's loaders their command line, environment and
// working folder. A reader kept from cycle to cycle reads a process again only
// while it is young or when its turn comes, so a steady cycle stays cheap. The
// /proc folder is a parameter so tests and benchmarks can hand in a fake one.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/process_list.h"

namespace taldrin {

// A process is read at each of its first scans: launchers and Wine still
// exec into the game and rewrite their command line then.
constexpr unsigned PROCESS_YOUNG_SCANS = 4;
// After that, each known process is read again once in this many scans (in
// turns by process number), so a late exec is still seen.
constexpr unsigned PROCESS_REREAD_SCANS = 8;

// The processes of one /proc, scan after scan. A process number that comes
// back with another inode is another process and is read at once.
class ProcReader {
 public:
  explicit ProcReader(std::string proc_root);
  // The processes as running_processes gives them.
  std::vector<ProcessClues> scan();

 private:
  struct Known {
    ino_t inode = 0;
    unsigned scans = 0;      // scans that saw this process
    unsigned last_scan = 0;  // the last of them
    std::optional<ProcessClues> clues;
  };
  bool due(const Known& known, long pid) const;

  std::string root_;
  unsigned scan_ = 0;
  std::unordered_map<long, Known> known_;
};

// The processes of `proc_root` (normally "/proc"), all read afresh.
std::vector<ProcessClues> _running_processes_in(const std::string& proc_root);

// The Linux path Wine gives a Windows path: "Z:\" is "/", another drive letter
// leads through <prefix>/dosdevices/<x>:, a relative path starts at `cwd`,
// and a Linux path stays as it is. Links are resolved. nullopt when the path
// cannot be placed (a drive letter without prefix, a relative path without cwd).
std::optional<std::string> _wine_unix_path(std::string_view windows_path, const std::string& prefix,
                                           const std::string& cwd);

// The game argument of a Wine loader's command line (split at its zero
// bytes): the first argument that is no loader itself, when it names a
// Windows path or an .exe.
std::optional<std::string> _wine_game_argument(const std::vector<std::string>& args);

// The N of "AppId=N" on a reaper's command line "… SteamLaunch AppId=N -- …".
std::optional<std::string> _reaper_app_id(const std::vector<std::string>& args);

}  // namespace taldrin
