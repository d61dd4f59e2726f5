#include "discovery/detect_running.h"

#include <algorithm>
#include <map>

#include "discovery/normalize.h"
#include "discovery/unicode_text.h"
#include "platform/path_style.h"
#include "platform/process_list.h"

namespace taldrin {
namespace {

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

}  // namespace

std::vector<InstalledGame> detect_running(const GameInventory& games, const std::set<std::string>& library,
                                          const std::optional<std::vector<std::string>>& procs) {
  if (procs) return detect_running(games, library, *procs);
  return detect_running(games, library, running_executables());
}

std::vector<InstalledGame> detect_running(const GameInventory& games, const std::set<std::string>& library,
                                          const std::vector<std::string>& paths) {
  std::map<std::string, InstalledGame> running;  // normalised title -> game
  std::string lower;
  for (const std::string& path : paths) {
    unicode_lower_utf8(path, lower);
    std::size_t pos = first_holder(games, lower);
    if (pos == GameInventory::npos) continue;
    const InstalledGame& game = games[pos].second;
    std::string norm = normalize(game.title);
    if (library.count(norm)) running[norm] = game;
  }

  std::vector<InstalledGame> result;
  result.reserve(running.size());
  for (auto& [norm, game] : running) result.push_back(std::move(game));
  // Byte order of UTF-8 is code point order.
  std::sort(result.begin(), result.end(), [](const InstalledGame& a, const InstalledGame& b) {
    return a.title != b.title ? a.title < b.title : a.store < b.store;
  });
  return result;
}

}  // namespace taldrin
