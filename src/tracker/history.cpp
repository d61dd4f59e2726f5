/*
 * Keeps the player's list of finished session records in the profile's history file, together with
 * the server and player id that own the list. Each record is flagged by whether a delivery carried
 * it. Every public call runs through `guarded`, which holds one process-wide mutex and turns any
 * exception into a log line. Each call does a full read-modify-write: `load_locked` reads and
 * checks the file, the call changes the `History` value, and `save_locked` rewrites the whole
 * file. Only a successful write advances the revision counter that the page polls.
 */
#include "tracker/history.h"

#include <atomic>
#include <mutex>
#include <system_error>

#include "common/text.h"
#include "platform/files.h"
#include "profile/log.h"
#include "profile/profile_dir.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

// The members two records must agree on to count as the same session; "delivered" is left out so
// that a kept entry can match a fresh record.
constexpr const char* RECORD_MEMBERS[] = {"title", "store", "started_at", "ended_at", "seconds"};

std::mutex g_history_lock;
// Advances only after `replace_file` succeeds, so a failed write or a call that changes nothing
// leaves the page's revision where it was.
std::atomic<std::uint64_t> g_revision{1};

// The default value, with no owner and no sessions, is what a missing or set-aside file loads as.
struct History {
  Json server = nullptr;     // the owner's server address, null before a sign-in claimed it
  Json player_id = nullptr;  // the owner's player id
  Json sessions = Json::array();
};

// Moves the file out of the way under `kind`; the history starts afresh
// either way, since it only mirrors what the queue and the server hold.
void set_aside(const fs::path& file, const std::string& kind, const std::string& why) {
  // The file stays in its own folder, renamed to session_history.<kind>-<local stamp>.json, so
  // several files set aside over time do not collide as long as their stamps differ.
  const fs::path target = file.parent_path() / ("session_history." + kind + "-" +
                                                local_file_stamp(system_now()) + ".json");
  std::error_code ec;
  fs::rename(file, target, ec);
  if (ec)
    log("Verlauf " + why + " und l\xC3\xA4sst sich nicht beiseitelegen \xE2\x80\x94 er beginnt neu");
  else
    log("Verlauf " + why + " und wurde beiseitegelegt: " + path_to_utf8(target.filename()));
}

// `symlink_status` is used so a dangling link counts as present; any error other than not-found
// also counts as present, which sends it to be set aside.
bool missing(const fs::path& file) {
  std::error_code ec;
  return fs::symlink_status(file, ec).type() == fs::file_type::not_found;
}

// Example: "[]" fails because it is not an object, and {"sessions": [1]} fails on its element;
// "server" and "player_id" are optional.
bool usable(const Json& v) {
  if (!v.is_object()) return false;
  auto it = v.find("sessions");
  if (it == v.end() || !it->is_array()) return false;
  for (const auto& s : *it)
    if (!s.is_object()) return false;
  return true;
}

// The caller must hold `g_history_lock`. An absent file quietly gives an empty history, while one
// that exists but cannot be read or parsed is renamed as "broken".
History load_locked() {
  const fs::path file = profile().history_file;
  auto bytes = read_file(file);
  if (!bytes) {
    if (!missing(file)) set_aside(file, "broken", "war unlesbar");
    return {};
  }
  auto parsed = json_parse(*bytes);
  if (!parsed || !usable(*parsed)) {
    set_aside(file, "broken", "war unlesbar");
    return {};
  }
  History h;
  h.server = parsed->value("server", Json(nullptr));
  h.player_id = parsed->value("player_id", Json(nullptr));
  h.sessions = (*parsed)["sessions"];
  return h;
}

// The owner fields are written on every save, so adding or marking sessions never drops the claim.
void save_locked(const History& h) {
  Json out = Json::object();
  out["server"] = h.server;
  out["player_id"] = h.player_id;
  out["sessions"] = h.sessions;
  // A failed write costs only the page's view; the queue keeps the sessions.
  if (replace_file(profile().history_file, json_indented(out))) ++g_revision;
}

// Only a literal boolean true counts; a missing member or any other type reads as not delivered.
bool delivered(const Json& kept) {
  auto it = kept.find("delivered");
  return it != kept.end() && it->is_boolean() && it->get<bool>();
}

bool same_record(const Json& kept, const Json& record) {
  for (const char* key : RECORD_MEMBERS) {
    auto a = kept.find(key), b = record.find(key);
    if (a == kept.end() || b == record.end() || *a != *b) return false;
  }
  return true;
}

// The history must never stop a session from being queued or delivered.
template <class F>
void guarded(F&& f) {
  // The lock lives inside the try block, so it is already released when the catch block logs.
  try {
    std::lock_guard lock(g_history_lock);
    f();
  } catch (const std::exception& e) {
    log(std::string("Verlauf konnte nicht gef\xC3\xBChrt werden: ") + e.what());
  }
}

std::string text_or_empty(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Oldest first; an empty array if loading threw.
Json history_load() {
  Json sessions = Json::array();
  guarded([&] { sessions = load_locked().sessions; });
  return sessions;
}

// Any "delivered" member the caller passed is overwritten with false. Trimming drops the oldest
// entries from the front; for example, at 201 entries the first one goes.
void history_add(const Json& record) {
  guarded([&] {
    History h = load_locked();
    Json entry = record;
    entry["delivered"] = false;
    h.sessions.push_back(std::move(entry));
    if (h.sessions.size() > HISTORY_KEEP)
      h.sessions.erase(h.sessions.begin(),
                       h.sessions.begin() + static_cast<std::ptrdiff_t>(h.sessions.size() - HISTORY_KEEP));
    save_locked(h);
  });
}

// For each delivered record, the oldest undelivered kept entry that matches it is marked, and the
// loop breaks, so two equal kept sessions need two equal records. If nothing matched, nothing is
// saved and the revision stays.
void history_mark_delivered(const Json& records) {
  if (!records.is_array() || records.empty()) return;
  guarded([&] {
    History h = load_locked();
    bool changed = false;
    for (const auto& record : records) {
      for (auto& kept : h.sessions) {
        if (delivered(kept) || !same_record(kept, record)) continue;
        kept["delivered"] = true;
        changed = true;
        break;
      }
    }
    if (changed) save_locked(h);
  });
}

// An unchanged owner returns without writing. An owned history of someone else has its file
// renamed as "previous" and its sessions cleared. A history with neither field set is adopted with
// its sessions kept.
void history_claim(const std::string& server, std::int64_t player_id) {
  guarded([&] {
    History h = load_locked();
    if (h.server == server && h.player_id == player_id) return;
    const bool owned = !h.server.is_null() || !h.player_id.is_null();
    if (owned) {
      const fs::path file = profile().history_file;
      set_aside(file, "previous", "geh\xC3\xB6rt zu einem anderen Spieler");
      h.sessions = Json::array();
    }
    h.server = server;
    h.player_id = player_id;
    save_locked(h);
  });
}

// Read without the history lock; only its growth matters to callers.
std::uint64_t history_revision() { return g_revision.load(); }

// Each shown entry is rebuilt with exactly the four text members (empty when absent or not a
// string), "seconds" (0 when `record_seconds` rejects it) and "delivered". This keeps the page's
// shape fixed whatever the file holds. The day totals use every kept session, not only the shown
// ones.
Json history_view(TimePoint now, const LocalCalendar& calendar) {
  const Json kept = history_load();
  Json sessions = Json::array();
  for (auto it = kept.rbegin(); it != kept.rend() && sessions.size() < HISTORY_SHOWN; ++it) {
    Json s = Json::object();
    for (const char* key : {"title", "store", "started_at", "ended_at"}) s[key] = text_or_empty(*it, key);
    s["seconds"] = record_seconds(*it).value_or(0);
    s["delivered"] = delivered(*it);
    sessions.push_back(std::move(s));
  }
  return Json{{"sessions", std::move(sessions)}, {"days", play_days(kept, now, calendar)}};
}

}  // namespace taldrin
