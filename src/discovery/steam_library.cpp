#include "discovery/steam_library.h"

#include "common/text.h"
#include "discovery/installed_games.h"
#include "discovery/launcher_files.h"
#include "discovery/path_form.h"
#include "platform/path_style.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

struct SteamKey {
  RegistryHive hive;
  const char* path;
};
constexpr SteamKey STEAM_KEYS[] = {
    {RegistryHive::current_user, "Software\\Valve\\Steam"},
    {RegistryHive::local_machine, "SOFTWARE\\WOW6432Node\\Valve\\Steam"},
};
constexpr const char* STEAM_VALUES[] = {"SteamPath", "InstallPath"};
const std::vector<std::string> STEAM_FALLBACKS = {"C:\\Program Files (x86)\\Steam", "C:\\Program Files\\Steam"};
constexpr const char* LIBRARY_FILE = "libraryfolders.vdf";

bool is_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path_from_utf8(path), ec);
}

// The first existing folder among the key's values; a value that cannot be
// read ends the search in this key.
std::optional<std::string> root_in_key(const RegistryReader& read, const SteamKey& key) {
  for (const char* name : STEAM_VALUES) {
    RegistryText value = read(key.hive, key.path, name);
    if (value.status == RegistryStatus::no_key || value.status == RegistryStatus::unreadable) return std::nullopt;
    // An empty value names no folder (its normal form "." would be the
    // current folder).
    if (value.status == RegistryStatus::ok && !value.text.empty() && is_folder(normal_path(value.text)))
      return normal_path(value.text);
  }
  return std::nullopt;
}

// "\\" in the file stands for one backslash.
std::string undo_doubled_backslashes(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
  }
  return out;
}

}  // namespace

std::optional<fs::path> _steam_root_from(const RegistryReader* read, const std::vector<std::string>& fallbacks) {
  if (read) {
    for (const SteamKey& key : STEAM_KEYS)
      if (auto root = root_in_key(*read, key)) return path_from_utf8(*root);
  }
  for (const std::string& folder : fallbacks)
    if (is_folder(folder)) return path_from_utf8(folder);
  return std::nullopt;
}

std::optional<fs::path> _steam_root() {
  RegistryReader read = read_registry_text;
  return _steam_root_from(registry_available() ? &read : nullptr, STEAM_FALLBACKS);
}

std::vector<std::string> _library_paths_in(std::string_view vdf_text) {
  std::vector<std::string> paths;
  std::size_t from = 0;
  while (auto match = find_quoted_value(vdf_text, "path", false, from)) {
    paths.push_back(undo_doubled_backslashes(match->value));
    from = match->end;
  }
  return paths;
}

std::vector<fs::path> _steam_libraries(const fs::path& root) {
  std::vector<fs::path> libraries{root};
  std::vector<std::string> seen{path_to_utf8(root)};
  if constexpr (LAUNCHERS_IN_HOME) {
    std::error_code ec;
    fs::path real = fs::canonical(root, ec);
    if (!ec) seen.front() = path_to_utf8(real);
  }
  std::optional<std::string> text = read_text_lenient(_steamapps_of(root) / LIBRARY_FILE);
  if (!text) return libraries;
  for (const std::string& path : _library_paths_in(*text)) {
    if (!is_folder(path)) continue;
    std::string library = normal_path(path);
    if constexpr (LAUNCHERS_IN_HOME) {
      // A library named through a link (an SD card's old mount point, say) is
      // the folder it leads to, which is where its games' processes show.
      std::error_code ec;
      fs::path real = fs::canonical(path_from_utf8(path), ec);
      if (ec) continue;
      library = path_to_utf8(real);
    }
    bool known = false;
    for (const std::string& other : seen) known = known || (LAUNCHERS_IN_HOME ? library == other : same_path(path, other));
    if (known) continue;
    seen.push_back(library);
    libraries.push_back(path_from_utf8(library));
  }
  return libraries;
}

}  // namespace taldrin
