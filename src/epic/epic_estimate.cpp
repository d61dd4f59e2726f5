/*
 * Gathers the launcher's game titles from two sources under its data folder: a base64 JSON catalog
 * cache and the manifest files of the installs. Both sources add to one EpicTitles set, and
 * sorted_titles then orders that set. A missing, unreadable or malformed source or entry is passed
 * over, so whatever can be read still counts.
 */
#include "epic/epic_estimate.h"

#include <algorithm>
#include <cctype>

#include "common/json_form.h"
#include "discovery/installed_games.h"
#include "epic/epic_text.h"
#include "platform/files.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* CATALOG_FOLDER = "Catalog";
constexpr const char* CATALOG_CACHE_FILE = "catcache.bin";
constexpr const char* MANIFEST_FOLDER = "Manifests";
constexpr const char* MANIFEST_EXTENSION = ".item";

// An item without a string "namespace" is never skipped; otherwise its namespace must equal an
// entry of _SKIP_NAMESPACES exactly.
bool skipped_namespace(const Json& item) {
  auto it = item.find("namespace");
  if (it == item.end() || !it->is_string()) return false;
  const auto& ns = it->get_ref<const std::string&>();
  return std::find(_SKIP_NAMESPACES.begin(), _SKIP_NAMESPACES.end(), ns) != _SKIP_NAMESPACES.end();
}

bool is_manifest(const fs::path& path) {
  // On builds other than Windows, ".ITEM" is not counted as a manifest.
  auto ext = path.extension().string();
#ifdef _WIN32
  // The launcher's folder is on Windows, where names match without regard to case.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
#endif
  return ext == MANIFEST_EXTENSION;
}

// "DisplayName" of an installed game's manifest; "" for an unfinished install.
std::string manifest_name(const fs::path& file) {
  auto bytes = read_file(file);
  auto data = bytes ? json_parse(*bytes) : std::nullopt;
  if (!data || !data->is_object()) return {};
  auto incomplete = data->find("bIsIncompleteInstall");
  // A missing key counts as finished; any present value except JSON false, including true or a
  // string, counts as unfinished.
  if (incomplete != data->end() && *incomplete != Json(false)) return {};
  return trimmed_text(*data, "DisplayName");
}

void add_manifest_names(const fs::path& folder, EpicTitles& titles) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  fs::directory_iterator it(folder, ec), end;
  // The first iteration error ends the listing and keeps the names already gathered.
  for (; !ec && it != end; it.increment(ec)) {
    if (!is_manifest(it->path())) continue;
    auto name = manifest_name(it->path());
    if (!name.empty()) titles.insert(name);
  }
}

}  // namespace

void add_catalog_cache_titles(const std::string& bytes, EpicTitles& titles) {
  auto decoded = base64_decode_lenient(bytes);
  auto items = decoded ? json_parse(*decoded) : std::nullopt;
  // If the cache does not decode to a JSON array, it adds nothing. Entries that are not objects,
  // have an empty title or have a skipped namespace are dropped before is_epic_game decides.
  if (!items || !items->is_array()) return;
  for (const auto& item : *items) {
    if (!item.is_object()) continue;
    auto title = trimmed_text(item, "title");
    if (title.empty() || skipped_namespace(item)) continue;
    if (is_epic_game(item)) titles.insert(title);
  }
}

std::vector<std::string> epic_library() { return _epic_library_from(_epic_data()); }

std::vector<std::string> _epic_library_from(const fs::path& epic_data) {
  EpicTitles titles;
  auto cache = epic_data / CATALOG_FOLDER / CATALOG_CACHE_FILE;
  std::error_code ec;
  // A missing cache does not stop the manifests from being read.
  if (fs::is_regular_file(cache, ec)) {
    if (auto bytes = read_file(cache)) add_catalog_cache_titles(*bytes, titles);
  }
  add_manifest_names(epic_data / MANIFEST_FOLDER, titles);
  return sorted_titles(titles);
}

}  // namespace taldrin
