// Which library games run right now: each process's executable path is
// assigned to the first inventory folder that contains it, and only games
// whose normalised title is in the player's library count.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discovery/game_inventory.h"
#include "platform/process_list.h"

namespace taldrin {

// One (title, store) per normalised title, the last matching path winning,
// sorted by title then store in code point order. Without `procs` the
// running processes are looked at (running_processes).
std::vector<InstalledGame> detect_running(const GameInventory& games,
                                          const std::set<std::string>& library,
                                          const std::optional<std::vector<std::string>>& procs = std::nullopt);

// The same on a given path list (no copy of the list is made).
std::vector<InstalledGame> detect_running(const GameInventory& games,
                                          const std::set<std::string>& library,
                                          const std::vector<std::string>& procs);

// The same on what the processes show: per process its Steam app id, its
// paths, its Heroic app name and its SteamAppId are tried in this order, and
// the first that leads to an inventory entry decides for that process.
std::vector<InstalledGame> detect_running(const GameInventory& games,
                                          const std::set<std::string>& library,
                                          const std::vector<ProcessClues>& processes);

}  // namespace taldrin
