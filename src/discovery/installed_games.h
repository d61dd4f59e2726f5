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

// Where the launchers keep their data on this machine.
struct LauncherPlaces {
  std::vector<std::filesystem::path> steam_roots;
  std::filesystem::path epic_data;                       // the Epic Games launcher's Data folder
  std::vector<std::filesystem::path> legendary_folders;  // folders holding installed.json
};

// The whole inventory, built anew: Steam libraries first, then Epic (the
// launcher's item manifests, then legendary's and Heroic's installed games),
// with every ignored title (ignored_titles) filtered out.
GameInventory installed_games();

// The same from explicit places and ignore list.
GameInventory _installed_games_from(const LauncherPlaces& places, const std::set<std::string>& ignored);
// The same with one Steam root (none when nullopt) and no legendary folder.
GameInventory _installed_games_from(const std::optional<std::filesystem::path>& steam_root,
                                    const std::filesystem::path& epic_data,
                                    const std::set<std::string>& ignored);

// This machine's places: on Windows the registry's Steam root and the Epic
// data folder; on Linux the Steam roots and legendary folders under $HOME.
LauncherPlaces launcher_places();

// The Steam client's folder from the registry, else the two usual folders.
std::optional<std::filesystem::path> _steam_root();

// A library's "steamapps" folder, also when it is spelled in other letter case.
std::filesystem::path _steamapps_of(const std::filesystem::path& library);

// The root first, then every further existing library in libraryfolders.vdf,
// without duplicates: by the Windows path comparison, or on Linux by the
// folders they lead to once links are resolved (so they are returned resolved).
std::vector<std::filesystem::path> _steam_libraries(const std::filesystem::path& root);

// <PROGRAMDATA or C:\ProgramData>\Epic\EpicGamesLauncher\Data.
std::filesystem::path _epic_data();

}  // namespace taldrin
