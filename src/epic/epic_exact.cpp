/*
 * Reads the linked account's owned items, drops engine items and groups their catalogue ids by
 * namespace in first-seen order, then asks the catalogue service for each namespace in chunks of
 * EPIC_CATALOG_CHUNK ids, every request with the one token fetched at the start. Titles of items
 * that pass is_epic_game gather in EpicTitles and come back sorted. A failing chunk is skipped,
 * while a token error or an owned-items answer that is not an array ends the whole read.
 */
#include "epic/epic_exact.h"

#include <algorithm>
#include <utility>

#include "common/errors.h"
#include "common/json_form.h"
#include "epic/epic_request.h"
#include "epic/epic_settings.h"
#include "epic/epic_text.h"
#include "epic/epic_titles.h"
#include "epic/epic_token.h"

namespace taldrin {
namespace {

constexpr const char* ENGINE_NAMESPACE = "ue";
constexpr const char* ENGINE_APP_PREFIX = "UE_";
constexpr const char* CATALOG_QUERY_TAIL =
    "&includeDLCDetails=false&includeMainGameDetails=false&country=DE&locale=de";
constexpr const char* MSG_UNEXPECTED = "Unerwartete Antwort von Epic.";

// Catalogue ids per namespace, namespaces in the order they first appear.
using NamespaceIds = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A missing or non-string value gives "", which makes group_by_namespace skip the item.
std::string text_or_empty(const Json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : "";
}

// The text form of appName, so that a number or other value is compared as written.
std::string app_name(const Json& item) {
  auto it = item.find("appName");
  if (it == item.end() || it->is_null()) return "";
  // A number such as 5 dumps as "5", so the prefix test below sees it as written.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

NamespaceIds group_by_namespace(const Json& owned) {
  NamespaceIds groups;
  for (const auto& item : owned) {
    if (!item.is_object()) continue;
    std::string ns = text_or_empty(item, "namespace");
    std::string id = text_or_empty(item, "catalogItemId");
    // Duplicates are kept, so an id owned twice is asked for twice in its chunk.
    if (ns.empty() || id.empty() || ns == ENGINE_NAMESPACE) continue;
    // rfind at position 0 is a prefix test: "UE_Marketplace_Kit" is skipped.
    if (app_name(item).rfind(ENGINE_APP_PREFIX, 0) == 0) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == ns; });
    if (group == groups.end()) group = groups.insert(groups.end(), {ns, {}});
    group->second.push_back(id);
  }
  return groups;
}

std::string chunk_url(const std::string& ns, const std::vector<std::string>& ids, size_t from,
                      size_t to) {
  // "/" in a namespace would step out of its path segment; ids stay query values.
  std::string url = epic_catalog_url(percent_encode_full(ns)) + "?";
  for (size_t i = from; i < to; ++i) {
    if (i > from) url += '&';
    // Ids keep their slashes: "i/d+1" becomes "id=i/d%2B1".
    url += "id=" + percent_encode_keep_slash(ids[i]);
  }
  return url + CATALOG_QUERY_TAIL;
}

void add_catalog_titles(const Json& answer, EpicTitles& titles) {
  if (!answer.is_object()) return;
  // The answer's keys are ignored; titles come only from the object values.
  for (const auto& [id, item] : answer.items()) {
    if (!item.is_object()) continue;
    std::string title = trimmed_text(item, "title");
    if (!title.empty() && is_epic_game(item)) titles.insert(title);
  }
}

}  // namespace

std::vector<std::string> epic_library_exact() {
  std::string token = _epic_access_token();
  Json owned = _epic_get(epic_assets_url(), token);
  if (!owned.is_array()) throw EpicError(MSG_UNEXPECTED);
  EpicTitles titles;
  for (const auto& [ns, ids] : group_by_namespace(owned)) {
    // With 31 ids the chunks are [0,30) and [30,31).
    for (size_t from = 0; from < ids.size(); from += EPIC_CATALOG_CHUNK) {
      size_t to = std::min(ids.size(), from + EPIC_CATALOG_CHUNK);
      try {
        add_catalog_titles(_epic_get(chunk_url(ns, ids, from, to), token), titles);
      } catch (const EpicError&) {
        // This chunk's titles are missing; the rest still counts.
      }
    }
  }
  return sorted_titles(titles);
}

}  // namespace taldrin
