#include "profile/settings.h"

#include <mutex>

#include "platform/files.h"
#include "profile/profile_dir.h"

namespace taldrin {
namespace {

// The settings lock: one load, merge and write at a time in this process, so
// two savers of different keys never lose each other's values.
std::mutex _settings_lock;

Json load_unlocked() {
  const auto bytes = read_file(profile().config_file);
  if (!bytes) return Json::object();
  auto value = json_parse(*bytes);
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

}  // namespace

Json load_config() {
  std::lock_guard lock(_settings_lock);
  return load_unlocked();
}

void save_config(const std::vector<std::pair<std::string, Json>>& pairs) {
  std::lock_guard lock(_settings_lock);
  Json config = load_unlocked();
  for (const auto& [key, value] : pairs) {
    if (value.is_null()) continue;
    config[key] = value;  // an existing key keeps its place; a new one goes last
  }
  replace_file(profile().config_file, json_indented(config));  // a failed write is ignored
}

}  // namespace taldrin
