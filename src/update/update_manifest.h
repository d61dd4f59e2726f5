// The update manifest the server publishes at /static/tracker.json, the
// update offer made from it, and where an update may come from.
#pragma once
#include <string>
#include <string_view>

#include "common/json_form.h"

namespace taldrin {

constexpr std::string_view MANIFEST_PATH = "/static/tracker.json";
constexpr std::size_t MAX_OFFER_NOTES = 12;

// The offer {"version", "file", "sha256", "notes", "current"} for a manifest
// naming a version newer than `current`, else null. `version` and `file` must
// be non-empty texts and `file` a path on the same server (beginning with "/").
Json make_offer(const Json& manifest, std::string_view current);

// The manifest's notes as at most 12 texts: one text becomes a list of one,
// absent, null or empty gives the empty list; other entries in JSON form.
Json offer_notes(const Json& notes);

// `server` without its trailing slashes, followed by `path`.
std::string server_url(const std::string& server, std::string_view path);

// True when a file from `url` may be run: https, or plain http to this
// machine (127.0.0.0/8, ::1, localhost). Over plain http to another host
// anyone on the way could replace the manifest and the file alike, and the
// digest would prove nothing.
bool is_safe_update_source(std::string_view url);

}  // namespace taldrin
