/*
 * Builds the set of ignored titles from a fixed default set, the server's set and the player's
 * settings. The server set is held as a shared pointer to an immutable set, swapped under a mutex.
 * ignored_titles copies the defaults and merges the other two on each call.
 */
#include "discovery/ignore_list.h"

#include "discovery/normalize.h"
#include "discovery/unicode_text.h"
#include "profile/settings.h"

namespace taldrin {
namespace {

constexpr const char* IGNORE_KEY = "ignore";

// The player's entries, normalised. Only an array of strings is meaningful;
// any other value, and entries that are not strings, are passed over.
std::set<std::string> player_entries() {
  std::set<std::string> titles;
  Json config = load_config();
  if (!config.is_object()) return titles;
  auto it = config.find(IGNORE_KEY);
  if (it == config.end() || !it->is_array()) return titles;
  for (const Json& entry : *it) {
    if (!entry.is_string()) continue;
    const std::string& text = entry.get_ref<const std::string&>();
    // Entries that are blank after trimming are dropped; an entry that normalises to nothing still
    // adds the empty title.
    if (!trim_white_space(text).empty()) titles.insert(normalize(text));
  }
  return titles;
}

}  // namespace

const std::set<std::string> _IGNORED_DEFAULT = {
    "obs studio", "steam link", "steam runtime", "steam controller", "wallpaper engine",
    "steamworks common redistributables", "medal", "proton", "steamvr", "overwolf",
    "spacewar", "sunshine", "moonlight"};

IgnoredFromServer _IGNORED_FROM_SERVER;

std::shared_ptr<const std::set<std::string>> IgnoredFromServer::get() const {
  // Until the first replace, readers get one shared empty set instead of null.
  static const auto empty = std::make_shared<const std::set<std::string>>();
  std::lock_guard<std::mutex> lock(mutex_);
  return titles_ ? titles_ : empty;
}

void IgnoredFromServer::replace(std::set<std::string> titles) {
  // The set is built before the lock is taken, so the lock covers only the pointer swap.
  auto fresh = std::make_shared<const std::set<std::string>>(std::move(titles));
  std::lock_guard<std::mutex> lock(mutex_);
  titles_ = std::move(fresh);
}

std::set<std::string> ignored_titles() {
  std::set<std::string> titles = _IGNORED_DEFAULT;
  std::shared_ptr<const std::set<std::string>> server = _IGNORED_FROM_SERVER.get();
  titles.insert(server->begin(), server->end());
  titles.merge(player_entries());
  return titles;
}

}  // namespace taldrin
