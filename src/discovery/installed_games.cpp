/*
 * Builds the installed-game inventory from the launchers' own manifests. _installed_games_from
 * gathers distinct Steam libraries from every root and reads their app manifests. It then adds
 * Epic item manifests and legendary's installed.json files, and finally copies the result through
 * the ignore list. A later source for the same folder replaces the title and store but keeps the
 * first place. launcher_places picks home-based or Windows places at compile time through
 * LAUNCHERS_IN_HOME.
 */
#include "discovery/installed_games.h"

#include <algorithm>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/home_launchers.h"
#include "discovery/ignore_list.h"
#include "discovery/launcher_files.h"
#include "discovery/normalize.h"
#include "discovery/path_form.h"
#include "discovery/unicode_text.h"
#include "platform/env.h"
#include "platform/path_style.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* STEAM = "steam";
constexpr const char* EPIC = "epic";
constexpr const char* PROGRAMDATA_DEFAULT = "C:\\ProgramData";
constexpr const char* STEAMAPPS = "steamapps";
constexpr const char* MANIFEST_PREFIX = "appmanifest_";
constexpr const char* MANIFEST_SUFFIX = ".acf";

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The app id in a manifest's file name (Steam names each after its app).
std::string app_id_of(const std::string& file) {
  // Strips the fixed prefix and suffix, so appmanifest_620.acf gives 620; this relies on
  // list_matching returning only names that have both.
  return file.substr(std::char_traits<char>::length(MANIFEST_PREFIX),
                     file.size() - std::char_traits<char>::length(MANIFEST_PREFIX) -
                         std::char_traits<char>::length(MANIFEST_SUFFIX));
}

// The app manifests of one library: (name, install folder key) each.
void add_steam_library(const fs::path& library, GameInventory& games) {
  std::string steamapps = path_to_utf8(_steamapps_of(library));
  std::string common = join_path(steamapps, "common");
  for (const std::string& file : list_matching(path_from_utf8(steamapps), MANIFEST_PREFIX, MANIFEST_SUFFIX)) {
    std::optional<std::string> text = read_text_lenient(path_from_utf8(join_path(steamapps, file)));
    if (!text) continue;
    auto name = find_quoted_value(*text, "name", true);
    auto installdir = find_quoted_value(*text, "installdir", true);
    if (!name || !installdir) continue;
    // The install folder is common/<installdir> under steamapps, for example
    // steamapps/common/Portal 2.
    const std::string folder = join_path(common, installdir->value);
    // On Linux, the key is resolved through links so that it matches process paths.
    const std::string key = LAUNCHERS_IN_HOME ? local_folder_key(path_from_utf8(folder)) : folder_key(folder);
    games.set(key, {name->value, STEAM});
    const std::string app_id = app_id_of(file);
    // A file named appmanifest_.acf yields an empty id and links nothing.
    if (!app_id.empty()) games.set_launcher_id(std::string(STEAM) + ":" + app_id, key);
  }
}

// One Epic item manifest: (trimmed DisplayName, InstallLocation key), or nothing.
std::optional<std::pair<std::string, InstalledGame>> epic_item(const fs::path& file) {
  std::optional<std::string> text = read_text_strict(file);
  if (!text) return std::nullopt;
  std::optional<Json> item = json_parse(*text);
  if (!item || !item->is_object()) return std::nullopt;
  auto location = item->find("InstallLocation");
  auto name = item->find("DisplayName");
  if (location == item->end() || !location->is_string() || name == item->end() || !name->is_string())
    return std::nullopt;
  const std::string& folder = location->get_ref<const std::string&>();
  std::string title = trim_white_space(name->get_ref<const std::string&>());
  // Both values must be non-empty strings, the title after trimming; otherwise the item is
  // skipped.
  if (folder.empty() || title.empty()) return std::nullopt;
  // Epic item keys are not resolved through links, unlike the Steam and legendary keys on Linux.
  return std::make_pair(folder_key(folder), InstalledGame{title, EPIC});
}

void add_epic_items(const fs::path& epic_data, GameInventory& games) {
  fs::path manifests = epic_data / "Manifests";
  if (!is_folder(manifests)) return;
  // A later item with the same folder key replaces the earlier item's game in place.
  for (const std::string& file : list_matching(manifests, "", ".item"))
    if (auto item = epic_item(manifests / path_from_utf8(file))) games.set(item->first, item->second);
}

GameInventory without_ignored(const GameInventory& games, const std::set<std::string>& ignored) {
  GameInventory kept;
  // Titles are compared in normalised form, while server titles in the set are used as sent.
  for (const auto& [key, game] : games)
    if (!ignored.count(normalize(game.title))) kept.set(key, game);
  // Ids are copied afterwards, and only for keys that survived, so an ignored game leaves no id
  // behind.
  for (const auto& [id, key] : games.launcher_ids())
    if (kept.position(key) != GameInventory::npos) kept.set_launcher_id(id, key);
  return kept;
}

std::optional<std::string> env_value(const std::string& name) { return get_env(name); }

}  // namespace

fs::path _epic_data() {
  // An unset PROGRAMDATA falls back to the default, but an empty value is kept as it is.
  std::string base = get_env("PROGRAMDATA").value_or(PROGRAMDATA_DEFAULT);
  return path_from_utf8(base) / "Epic" / "EpicGamesLauncher" / "Data";
}

fs::path _steamapps_of(const fs::path& library) {
  fs::path plain = library / STEAMAPPS;
  // The plain spelling is tried first; on a case-blind file system it also finds SteamApps.
  if (is_folder(plain)) return plain;
  // Older Steam wrote "SteamApps", which only a case-blind file system
  // finds under the plain name.
  for (const std::string& name : list_matching(library, "", ""))
    if (wildcard_match(name, STEAMAPPS, "", true) && name.size() == std::char_traits<char>::length(STEAMAPPS) &&
        is_folder(library / path_from_utf8(name)))
      return library / path_from_utf8(name);
  // When no spelling exists, the plain path is returned anyway.
  return plain;
}

GameInventory _installed_games_from(const LauncherPlaces& places, const std::set<std::string>& ignored) {
  GameInventory games;
  std::vector<fs::path> libraries;
  // Libraries named by more than one root are deduplicated by path, so each is read once.
  for (const fs::path& root : places.steam_roots)
    for (const fs::path& library : _steam_libraries(root))
      if (std::find(libraries.begin(), libraries.end(), library) == libraries.end()) libraries.push_back(library);
  for (const fs::path& library : libraries) add_steam_library(library, games);
  add_epic_items(places.epic_data, games);
  for (const fs::path& folder : places.legendary_folders) _add_legendary_games(folder, games);
  // Filtering comes last, so the ignore list hides entries from every source.
  return without_ignored(games, ignored);
}

GameInventory _installed_games_from(const std::optional<fs::path>& steam_root, const fs::path& epic_data,
                                    const std::set<std::string>& ignored) {
  LauncherPlaces places;
  if (steam_root) places.steam_roots.push_back(*steam_root);
  places.epic_data = epic_data;
  return _installed_games_from(places, ignored);
}

LauncherPlaces launcher_places() {
  LauncherPlaces places;
  places.epic_data = _epic_data();
  if constexpr (LAUNCHERS_IN_HOME) {
    if (auto home = get_env("HOME"); home && !home->empty())
      places.steam_roots = _steam_roots_in_home(path_from_utf8(*home));
    places.legendary_folders = _legendary_folders(env_value);
  } else if (auto root = _steam_root()) {
    places.steam_roots.push_back(*root);
  }
  return places;
}

GameInventory installed_games() { return _installed_games_from(launcher_places(), ignored_titles()); }

}  // namespace taldrin
