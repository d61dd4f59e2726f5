/*
 * Stores installed games as a vector of (folder key, game) pairs in insertion order, plus a map
 * from key to position. Per-length flags and the longest key length let detect_running look up
 * only prefixes of a possible length. A separate map sends launcher ids to folder keys.
 */
#include "discovery/game_inventory.h"

#include <algorithm>

namespace taldrin {

void GameInventory::set(const std::string& folder_key, InstalledGame game) {
  auto it = index_.find(folder_key);
  if (it != index_.end()) {
    // A repeated key replaces the game but keeps its original position.
    entries_[it->second].second = std::move(game);
    return;
  }
  index_.emplace(folder_key, entries_.size());
  entries_.emplace_back(folder_key, std::move(game));
  longest_key_ = std::max(longest_key_, folder_key.size());
  if (key_lengths_.size() <= folder_key.size()) key_lengths_.resize(folder_key.size() + 1);
  key_lengths_[folder_key.size()] = 1;
}

std::size_t GameInventory::position(std::string_view folder_key) const {
  auto it = index_.find(folder_key);
  return it == index_.end() ? npos : it->second;
}

const InstalledGame* GameInventory::find(std::string_view folder_key) const {
  std::size_t i = position(folder_key);
  return i == npos ? nullptr : &entries_[i].second;
}

void GameInventory::set_launcher_id(const std::string& id, const std::string& folder_key) {
  ids_[id] = folder_key;
}

std::size_t GameInventory::position_of_id(std::string_view id) const {
  auto it = ids_.find(std::string(id));
  return it == ids_.end() ? npos : position(it->second);
}

}  // namespace taldrin
