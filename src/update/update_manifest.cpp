/*
 * Turns the server's update manifest into an offer for the page, and decides which URLs an update
 * may come from. make_offer checks version and file, compares the version with the running one
 * through is_newer_version, and normalizes the digest and the notes. offer_notes reduces any notes
 * value to a list of texts. server_url joins a server address to a path, and is_safe_update_source
 * accepts https, or plain http only to a loopback host.
 */
#include "update/update_manifest.h"

#include <algorithm>

#include "platform/http.h"
#include "update/version_order.h"

namespace taldrin {
namespace {

// A member that is a non-empty text; "" otherwise.
std::string text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// Texts stay as they are; any other value is written in JSON form by json_line, so 2 becomes "2".
std::string note_text(const Json& note) { return note.is_string() ? note.get<std::string>() : json_line(note); }

bool is_loopback_host(std::string host) {
  // Lowercased first, so "LOCALHOST" matches too.
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "::1") return true;
  if (!host.starts_with("127.")) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

}  // namespace

Json offer_notes(const Json& notes) {
  Json list = Json::array();
  if (notes.is_null()) return list;
  if (!notes.is_array()) {
    // A single value that is not an array: an empty text gives the empty list, and any other value
    // gives a list of one.
    if (!(notes.is_string() && notes.get<std::string>().empty())) list.push_back(note_text(notes));
    return list;
  }
  for (const Json& note : notes) {
    // Stops at MAX_OFFER_NOTES, so fifteen notes give the first twelve.
    if (list.size() == MAX_OFFER_NOTES) break;
    list.push_back(note_text(note));
  }
  return list;
}

Json make_offer(const Json& manifest, std::string_view current) {
  if (!manifest.is_object()) return nullptr;
  const std::string version = text_member(manifest, "version");
  const std::string file = text_member(manifest, "file");
  // The leading "/" keeps the file on the manifest's own server, so "@evil.example/x.exe" is
  // refused.
  if (version.empty() || file.empty() || !file.starts_with('/')) return nullptr;
  if (!is_newer_version(version, current)) return nullptr;
  Json offer = Json::object();
  offer["version"] = version;
  offer["file"] = file;
  // An absent or non-text digest is offered as "".
  offer["sha256"] = text_member(manifest, "sha256");
  // Absent notes go in as null, which offer_notes turns into the empty list.
  offer["notes"] = offer_notes(manifest.contains("notes") ? manifest["notes"] : Json(nullptr));
  offer["current"] = current;
  return offer;
}

std::string server_url(const std::string& server, std::string_view path) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(path);
}

bool is_safe_update_source(std::string_view url) {
  std::string scheme(url.substr(0, url.find("://")));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "https" || (scheme == "http" && is_loopback_host(http_host_of(url)));
}

}  // namespace taldrin
