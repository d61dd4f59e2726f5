// Reading /proc for running games: every process's exe link, and only for
// Steam's reaper and Wine's loaders their command line, environment and
// working folder, so a cycle stays cheap. The /proc folder is a parameter so
// tests and benchmarks can hand in a fake one.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_list.h"

namespace taldrin {

// The processes of `proc_root` (normally "/proc") as running_processes gives them.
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
