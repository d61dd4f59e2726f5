#include "discovery/installed_games.h"

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/ignore_list.h"
#include "discovery/launcher_files.h"
#include "discovery/normalize.h"
#include "discovery/path_form.h"
#include "discovery/unicode_text.h"
#include "platform/env.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* STEAM = "steam";
constexpr const char* EPIC = "epic";
constexpr const char* PROGRAMDATA_DEFAULT = "C:\\ProgramData";

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The app manifests of one library: (name, install folder key) each.
void add_steam_library(const std::string& library, GameInventory& games) {
  std::string steamapps = join_path(library, "steamapps");
  std::string common = join_path(steamapps, "common");
  for (const std::string& file : list_matching(path_from_utf8(steamapps), "appmanifest_", ".acf")) {
    std::optional<std::string> text = read_text_lenient(path_from_utf8(join_path(steamapps, file)));
    if (!text) continue;
    auto name = find_quoted_value(*text, "name", true);
    auto installdir = find_quoted_value(*text, "installdir", true);
    if (!name || !installdir) continue;
    games.set(folder_key(join_path(common, installdir->value)), {name->value, STEAM});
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
  if (folder.empty() || title.empty()) return std::nullopt;
  return std::make_pair(folder_key(folder), InstalledGame{title, EPIC});
}

void add_epic_items(const fs::path& epic_data, GameInventory& games) {
  fs::path manifests = epic_data / "Manifests";
  if (!is_folder(manifests)) return;
  for (const std::string& file : list_matching(manifests, "", ".item"))
    if (auto item = epic_item(manifests / path_from_utf8(file))) games.set(item->first, item->second);
}

GameInventory without_ignored(const GameInventory& games, const std::set<std::string>& ignored) {
  GameInventory kept;
  for (const auto& [key, game] : games)
    if (!ignored.count(normalize(game.title))) kept.set(key, game);
  return kept;
}

}  // namespace

fs::path _epic_data() {
  std::string base = get_env("PROGRAMDATA").value_or(PROGRAMDATA_DEFAULT);
  return path_from_utf8(base) / "Epic" / "EpicGamesLauncher" / "Data";
}

GameInventory _installed_games_from(const std::optional<fs::path>& steam_root, const fs::path& epic_data,
                                    const std::set<std::string>& ignored) {
  GameInventory games;
  if (steam_root)
    for (const fs::path& library : _steam_libraries(*steam_root)) add_steam_library(path_to_utf8(library), games);
  add_epic_items(epic_data, games);
  return without_ignored(games, ignored);
}

GameInventory installed_games() {
  std::optional<fs::path> root = _steam_root();
  fs::path epic = _epic_data();
  return _installed_games_from(root, epic, ignored_titles());
}

}  // namespace taldrin
