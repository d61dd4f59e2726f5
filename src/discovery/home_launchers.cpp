/*
 * Finds Steam roots and legendary's config folders under a Linux home, and adds the games in
 * legendary's installed.json to an inventory. Candidate paths are probed in a fixed order and
 * deduplicated by add_unique. Each installed game becomes an "epic" entry under local_folder_key,
 * with an "epic:<app name>" launcher id linked to that key.
 */
#include "discovery/home_launchers.h"

#include <algorithm>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/launcher_files.h"
#include "discovery/path_form.h"
#include "discovery/unicode_text.h"
#include "platform/path_style.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

// Relative to the home, in the order they are tried.
const char* const STEAM_ROOTS[] = {
    ".local/share/Steam",
    ".steam/steam",
    ".steam/root",
    ".steam/debian-installation",
    ".var/app/com.valvesoftware.Steam/.local/share/Steam",
    ".var/app/com.valvesoftware.Steam/data/Steam",
    "snap/steam/common/.local/share/Steam",
};
constexpr const char* HEROIC_LEGENDARY = "heroic/legendaryConfig/legendary";
constexpr const char* HEROIC_FLATPAK_CONFIG = ".var/app/com.heroicgameslauncher.hgl/config";
constexpr const char* INSTALLED_FILE = "installed.json";
constexpr const char* EPIC = "epic";

// A repeated path keeps its first position, so the probe order decides priority.
void add_unique(std::vector<fs::path>& list, const fs::path& path) {
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// The folder with every link resolved, or nullopt when it is not a folder.
std::optional<fs::path> resolved_folder(const fs::path& path) {
  // The error code keeps a missing target or a dangling link, such as one to a removed folder,
  // from throwing; such a candidate is dropped.
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec || !fs::is_directory(real, ec)) return std::nullopt;
  return real;
}

std::string text_member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<fs::path> _steam_roots_in_home(const fs::path& home) {
  std::vector<fs::path> roots;
  // Two links to one folder resolve to the same path, so that root is kept once, at its first
  // probe.
  for (const char* relative : STEAM_ROOTS)
    if (auto root = resolved_folder(home / relative)) add_unique(roots, *root);
  return roots;
}

std::vector<fs::path> _legendary_folders(const EnvReader& env) {
  const fs::path home = path_from_utf8(env("HOME").value_or(""));
  const fs::path dot_config = home / ".config";
  fs::path config_home = dot_config;
  // An empty XDG_CONFIG_HOME counts as unset.
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty()) config_home = path_from_utf8(*x);

  std::vector<fs::path> folders;
  if (auto own = env("LEGENDARY_CONFIG_PATH"); own && !own->empty()) add_unique(folders, path_from_utf8(*own));
  add_unique(folders, config_home / "legendary");
  add_unique(folders, config_home / HEROIC_LEGENDARY);
  // With XDG_CONFIG_HOME unset, this equals the path added just before, so add_unique drops it.
  add_unique(folders, dot_config / HEROIC_LEGENDARY);
  add_unique(folders, home / HEROIC_FLATPAK_CONFIG / HEROIC_LEGENDARY);
  return folders;
}

void _add_legendary_games(const fs::path& folder, GameInventory& games) {
  std::optional<std::string> text = read_text_strict(folder / INSTALLED_FILE);
  if (!text) return;
  std::optional<Json> installed = json_parse(*text);
  if (!installed || !installed->is_object()) return;
  for (const auto& [key, game] : installed->items()) {
    if (!game.is_object()) continue;
    auto dlc = game.find("is_dlc");
    // Only a true boolean marks DLC; a missing or non-boolean is_dlc keeps the entry.
    if (dlc != game.end() && dlc->is_boolean() && dlc->get<bool>()) continue;
    const std::string title = trim_white_space(text_member(game, "title"));
    const std::string install_path = text_member(game, "install_path");
    if (title.empty() || install_path.empty()) continue;
    std::string app_name = text_member(game, "app_name");
    // Without app_name, the object key stands in, so the launcher id is still formed.
    if (app_name.empty()) app_name = key;
    const std::string folder_key = local_folder_key(path_from_utf8(install_path));
    games.set(folder_key, {title, EPIC});
    games.set_launcher_id(std::string(EPIC) + ":" + app_name, folder_key);
  }
}

std::string local_folder_key(const fs::path& folder) {
  if constexpr (LAUNCHERS_IN_HOME) {
    std::error_code ec;
    // weakly_canonical also accepts a path whose tail does not exist yet; on error, the key falls
    // back to the unresolved path.
    fs::path real = fs::weakly_canonical(folder, ec);
    if (!ec) return folder_key(path_to_utf8(real));
  }
  return folder_key(path_to_utf8(folder));
}

}  // namespace taldrin
