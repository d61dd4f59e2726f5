// Where the launchers keep their data under a Linux home: Steam's roots
// (native, Debian's links, Flatpak, Snap) and legendary's installed.json,
// which Heroic and legendary itself write for Epic games.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/game_inventory.h"

namespace taldrin {

using EnvReader = std::function<std::optional<std::string>(const std::string&)>;

// The existing Steam roots under `home`, each resolved through links, in the
// order they are looked for, without duplicates.
std::vector<std::filesystem::path> _steam_roots_in_home(const std::filesystem::path& home);

// legendary's config folders: $LEGENDARY_CONFIG_PATH, $XDG_CONFIG_HOME/legendary
// (or ~/.config/legendary), then Heroic's copies (native and Flatpak).
std::vector<std::filesystem::path> _legendary_folders(const EnvReader& env);

// The games of <folder>/installed.json (DLC left out) as "epic" entries, each
// linked to the id "epic:<app name>". A missing or broken file adds nothing.
void _add_legendary_games(const std::filesystem::path& folder, GameInventory& games);

// The key of an install folder on this machine: on Linux the folder is
// resolved through links first, as process paths are.
std::string local_folder_key(const std::filesystem::path& folder);

}  // namespace taldrin
