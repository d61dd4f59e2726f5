/*
 * Runs one Epic library synchronisation: pick the exact account list or the estimate from the
 * cache, upload it, reload the player's library, and record each outcome in an EpicSyncResult. A
 * failed exact read stops the run before any upload, so the server's list is not replaced by the
 * estimate. An empty list is skipped, and upload or reload failures land in last_error.
 * sync_epic_library catches anything else that escapes, and fields already written stay in the
 * result it returns.
 */
#include "epic/epic_sync.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "epic/epic_estimate.h"
#include "epic/epic_exact.h"
#include "epic/epic_token.h"
#include "profile/log.h"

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
// exact read (logged and kept in `result`: nothing is uploaded then).
std::optional<EpicList> read_epic_list(EpicSyncResult& result) {
  // No account, or an empty one, means not linked: the estimate is used and epic_error stays
  // unset.
  auto account = epic_account();
  if (!account || account->empty()) return EpicList{epic_library(), false};
  try {
    EpicList list{epic_library_exact(), true};
    // Set to "" so an earlier exact-read error is overwritten after a good read.
    result.epic_error = "";
    return list;
  } catch (const EpicError& e) {
    std::string message = e.what();
    result.epic_error = message;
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

void upload_and_reload(Taldrin& client, std::int64_t player_id, const EpicList& list,
                       EpicSyncResult& result) {
  try {
    Json answer = client.upload_epic(player_id, list.titles, list.exact);
    std::int64_t count = imported_count(answer, list.titles.size());
    // synced and exact are set before the reload, so a failing library() leaves them in the result
    // alongside last_error.
    result.synced = count;
    result.exact = list.exact;
    log(LOG_SYNCED + std::to_string(count) + " Titel (" + (list.exact ? HOW_EXACT : HOW_ESTIMATED) + ")");
    result.library = client.library();
  } catch (const TaldrinError& e) {
    result.last_error = e.what();
    log(LOG_UPLOAD_FAILED + *result.last_error);
  }
}

void sync_steps(Taldrin& client, std::int64_t player_id, EpicSyncResult& result) {
  auto list = read_epic_list(result);
  if (!list) return;
  if (list->titles.empty()) {
    log(LOG_EMPTY);
    return;
  }
  upload_and_reload(client, player_id, *list, result);
}

}  // namespace

EpicSyncResult sync_epic_library(Taldrin& client, std::int64_t player_id) {
  EpicSyncResult result;
  try {
    sync_steps(client, player_id, result);
  } catch (const std::exception& e) {
    // Start-up and the background threads rely on this returning.
    log(LOG_UNEXPECTED + std::string(e.what()) + ")");
  }
  return result;
}

}  // namespace taldrin
