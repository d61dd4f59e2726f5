// The installed-game inventory: install folder key -> (title, store), kept in
// insertion order. Setting a key that is already present replaces its pair at
// its first place, because detection takes the first folder that matches.
// Launcher ids (Steam app ids, Epic app names) lead to entries too, for the
// processes that name the game they run rather than show its path.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace taldrin {

// A game as a launcher names it: the title as given and "steam" or "epic".
struct InstalledGame {
  std::string title;
  std::string store;
  bool operator==(const InstalledGame&) const = default;
};

class GameInventory {
 public:
  using Entry = std::pair<std::string, InstalledGame>;  // folder key, game

  // Inserts at the end, or replaces the pair of an existing key in place.
  void set(const std::string& folder_key, InstalledGame game);
  // The position of the key in insertion order, or npos.
  std::size_t position(std::string_view folder_key) const;
  const InstalledGame* find(std::string_view folder_key) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Links a launcher's own id of a game (such as "steam:570" or
  // "epic:Fortnite") to the folder key of its entry; a later link wins.
  void set_launcher_id(const std::string& id, const std::string& folder_key);
  // The entry's position for a launcher id, or npos when none is linked.
  std::size_t position_of_id(std::string_view id) const;
  // Every launcher id with its folder key (for copying into a new inventory).
  const std::unordered_map<std::string, std::string>& launcher_ids() const { return ids_; }

  // The length of the longest folder key (0 when empty).
  std::size_t longest_key() const { return longest_key_; }
  // Whether some folder key is `length` bytes long (a cheap test before a lookup).
  bool has_key_length(std::size_t length) const {
    return length < key_lengths_.size() && key_lengths_[length] != 0;
  }

  bool operator==(const GameInventory& other) const { return entries_ == other.entries_; }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
  std::unordered_map<std::string, std::string> ids_;  // launcher id -> folder key
  std::size_t longest_key_ = 0;
  std::vector<unsigned char> key_lengths_;
};

}  // namespace taldrin
