// Which install folder belongs to which game, read from the launchers' own
// manifests (Steam app manifests in every library, Epic item manifests), so
// titles are never guessed from folder names. Nothing here fails outward:
// missing or broken launcher data only removes entries from the result.
#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discovery/game_inventory.h"

namespace taldrin {

// The whole inventory, built anew: Steam libraries first, then Epic, with
// every ignored title (ignored_titles) filtered out.
GameInventory installed_games();

// The same from explicit places (no Steam root when nullopt) and ignore list.
GameInventory _installed_games_from(const std::optional<std::filesystem::path>& steam_root,
                                    const std::filesystem::path& epic_data,
                                    const std::set<std::string>& ignored);

// The Steam client's folder from the registry, else the two usual folders.
std::optional<std::filesystem::path> _steam_root();

// The root first, then every further existing library in libraryfolders.vdf,
// without duplicates by the Windows path comparison.
std::vector<std::filesystem::path> _steam_libraries(const std::filesystem::path& root);

// <PROGRAMDATA or C:\ProgramData>\Epic\EpicGamesLauncher\Data.
std::filesystem::path _epic_data();

}  // namespace taldrin
