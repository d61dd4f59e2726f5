/*
 * Holds the rule that decides whether a catalogue item counts as an Epic game, and a helper that
 * reads a trimmed text member. Callers gather titles into the EpicTitles set, which drops
 * duplicates and orders them by byte. sorted_titles then only copies the set out in that order.
 */
#include "epic/epic_titles.h"

#include "discovery/unicode_text.h"
#include "epic/epic_text.h"

namespace taldrin {
namespace {

constexpr const char* GAME_CATEGORY = "games";
constexpr const char* ADDON_CATEGORY = "addons";

}  // namespace

bool is_epic_game(const Json& item) {
  if (!item.is_object()) return false;
  auto it = item.find("categories");
  if (it == item.end() || !it->is_array()) return false;
  // Stays false until a "games" path is seen; a later non-game path does not reset it.
  bool game = false;
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    auto path = entry.find("path");
    if (path == entry.end() || !path->is_string()) continue;
    const auto& text = path->get_ref<const std::string&>();
    // An "addons" path decides at once, whatever its position, so "games" followed by "addons" is
    // still not a game.
    if (text == ADDON_CATEGORY) return false;
    if (text == GAME_CATEGORY) game = true;
  }
  return game;
}

std::string trimmed_text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return trim_white_space(it->get_ref<const std::string&>());
}

std::vector<std::string> sorted_titles(const EpicTitles& titles) {
  // The std::set already iterates in ascending byte order, so copying its range is enough.
  return {titles.begin(), titles.end()};
}

}  // namespace taldrin
