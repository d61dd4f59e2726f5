#include "epic/epic_sync.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "epic/epic_estimate.h"
#include "epic/epic_exact.h"
#include "epic/epic_token.h"
#include "profile/log.h"
#include "tracker/tracker.h"

namespace taldrin {
namespace {

constexpr const char* HOW_EXACT = "exakt über das Konto";
constexpr const char* HOW_ESTIMATED = "geschätzt aus dem Katalog-Cache";
constexpr const char* LOG_EXACT_FAILED_BEFORE = "Epic-Konto nicht abrufbar (";
constexpr const char* LOG_EXACT_FAILED_AFTER =
    ") — Abgleich übersprungen, die vorhandene Liste bleibt unangetastet";
constexpr const char* LOG_EMPTY = "keine Epic-Bibliothek gefunden — übersprungen";
constexpr const char* LOG_SYNCED = "Epic abgeglichen: ";
constexpr const char* LOG_UPLOAD_FAILED = "Epic-Abgleich fehlgeschlagen: ";
constexpr const char* LOG_UNEXPECTED = "Epic-Abgleich abgebrochen: unerwarteter Fehler (";

struct EpicList {
  std::vector<std::string> titles;
  bool exact = false;
};

// The exact list while linked, else the estimate; nullopt after a failed
// exact read (stored and logged: nothing is uploaded then).
std::optional<EpicList> read_epic_list(Tracker& tracker) {
  auto account = epic_account();
  if (!account || account->empty()) return EpicList{epic_library(), false};
  try {
    EpicList list{epic_library_exact(), true};
    tracker.with_state([](TrackerState& s) { s.epic_error.clear(); });
    return list;
  } catch (const EpicError& e) {
    std::string message = e.what();
    tracker.with_state([&](TrackerState& s) { s.epic_error = message; });
    log(LOG_EXACT_FAILED_BEFORE + message + LOG_EXACT_FAILED_AFTER);
    return std::nullopt;
  }
}

// "imported" of the server's answer when it is a count, else the number sent.
std::int64_t imported_count(const Json& answer, std::size_t sent) {
  if (answer.is_object()) {
    auto it = answer.find("imported");
    if (it != answer.end() && (it->is_number_integer() || it->is_number_unsigned()))
      return it->get<std::int64_t>();
  }
  return static_cast<std::int64_t>(sent);
}

// Results are stored only while `client` is still the tracker's: a sign-out
// during the upload leaves the signed-out tracker alone.
void upload_and_reload(Tracker& tracker, const std::shared_ptr<Taldrin>& client,
                       std::int64_t player_id, const EpicList& list) {
  try {
    Json answer = client->upload_epic(player_id, list.titles, list.exact);
    std::int64_t count = imported_count(answer, list.titles.size());
    tracker.with_state_for(client, [&](TrackerState& s) {
      s.epic_synced = count;
      s.epic_exact = list.exact;
    });
    log(LOG_SYNCED + std::to_string(count) + " Titel (" + (list.exact ? HOW_EXACT : HOW_ESTIMATED) + ")");
    ServerLibrary library = client->library();
    tracker.with_state_for(client, [&](TrackerState& s) {
      s.player_id = library.player_id;
      s.library = library.games;
    });
  } catch (const TaldrinError& e) {
    std::string message = e.what();
    tracker.with_state_for(client, [&](TrackerState& s) { s.last_error = message; });
    log(LOG_UPLOAD_FAILED + message);
  }
}

void sync_steps(Tracker& tracker) {
  auto [player_id, client] = tracker.with_state([](TrackerState& s) {
    return std::make_pair(s.player_id, s.client);
  });
  if (!player_id || *player_id == 0 || !client) return;
  auto list = read_epic_list(tracker);
  if (!list) return;
  if (list->titles.empty()) {
    log(LOG_EMPTY);
    return;
  }
  upload_and_reload(tracker, client, *player_id, *list);
}

}  // namespace

void sync_epic(Tracker& tracker) {
  try {
    sync_steps(tracker);
  } catch (const std::exception& e) {
    // Start-up and the background threads rely on this returning.
    log(LOG_UNEXPECTED + std::string(e.what()) + ")");
  }
}

}  // namespace taldrin
