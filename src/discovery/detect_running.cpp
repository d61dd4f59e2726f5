#include "discovery/detect_running.h"

#include <algorithm>
#include <map>

#include "discovery/normalize.h"
#include "discovery/unicode_text.h"
#include "platform/path_style.h"

namespace taldrin {
namespace {

constexpr const char* STEAM_ID = "steam:";
constexpr const char* EPIC_ID = "epic:";

bool is_separator(char c) { return c == PATH_SEPARATOR || c == '/'; }

// The inventory position of the first folder (in inventory order) that holds
// `path`. A folder holds the path when the path is the folder key followed by
// a separator, so every candidate key is a prefix ending just before one;
// looking those few prefixes up gives the same answer as walking the whole
// inventory, at a cost that does not grow with it.
std::size_t first_holder(const GameInventory& games, std::string_view path) {
  std::size_t best = GameInventory::npos;
  std::size_t limit = std::min(path.size(), games.longest_key() + 1);
  for (std::size_t i = 0; i < limit; ++i) {
    if (!is_separator(path[i]) || !games.has_key_length(i)) continue;
    std::size_t pos = games.position(path.substr(0, i));
    if (pos < best) best = pos;
  }
  return best;
}

// The entry at `pos` counts when its title is in the library; an entry
// outside the library still ends the search for its process.
void count_entry(const GameInventory& games, const std::set<std::string>& library, std::size_t pos,
                 std::map<std::string, InstalledGame>& running) {
  if (pos == GameInventory::npos) return;
  const InstalledGame& game = games[pos].second;
  std::string norm = normalize(game.title);
  if (library.count(norm)) running[norm] = game;
}

std::vector<InstalledGame> sorted_games(std::map<std::string, InstalledGame> running) {
  std::vector<InstalledGame> result;
  result.reserve(running.size());
  for (auto& [norm, game] : running) result.push_back(std::move(game));
  // Byte order of UTF-8 is code point order.
  std::sort(result.begin(), result.end(), [](const InstalledGame& a, const InstalledGame& b) {
    return a.title != b.title ? a.title < b.title : a.store < b.store;
  });
  return result;
}

}  // namespace

std::vector<InstalledGame> detect_running(const GameInventory& games, const std::set<std::string>& library,
                                          const std::optional<std::vector<std::string>>& procs) {
  if (procs) return detect_running(games, library, *procs);
  return detect_running(games, library, running_processes());
}

std::vector<InstalledGame> detect_running(const GameInventory& games, const std::set<std::string>& library,
                                          const std::vector<std::string>& paths) {
  std::map<std::string, InstalledGame> running;  // normalised title -> game
  std::string lower;
  for (const std::string& path : paths) {
    unicode_lower_utf8(path, lower);
    count_entry(games, library, first_holder(games, lower), running);
  }
  return sorted_games(std::move(running));
}

std::vector<InstalledGame> detect_running(const GameInventory& games, const std::set<std::string>& library,
                                          const std::vector<ProcessClues>& processes) {
  std::map<std::string, InstalledGame> running;
  std::string lower;
  for (const ProcessClues& process : processes) {
    std::size_t pos = GameInventory::npos;
    if (!process.steam_app_id.empty()) pos = games.position_of_id(STEAM_ID + process.steam_app_id);
    for (std::size_t i = 0; pos == GameInventory::npos && i < process.paths.size(); ++i) {
      unicode_lower_utf8(process.paths[i], lower);
      pos = first_holder(games, lower);
    }
    if (pos == GameInventory::npos && !process.heroic_app_name.empty())
      pos = games.position_of_id(EPIC_ID + process.heroic_app_name);
    if (pos == GameInventory::npos && !process.env_steam_app_id.empty())
      pos = games.position_of_id(STEAM_ID + process.env_steam_app_id);
    count_entry(games, library, pos, running);
  }
  return sorted_games(std::move(running));
}

}  // namespace taldrin
