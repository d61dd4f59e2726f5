// The status snapshot: the whole state of the tracker in one JSON object, for
// the control page (every two seconds) and the tray tooltip.
#include "common/text.h"
#include "common/update_state.h"
#include "common/version.h"
#include "epic/epic_token.h"
#include "profile/autostart.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "tracker/history.h"
#include "tracker/queue.h"
#include "tracker/tracker.h"

namespace taldrin {
namespace {

// Gives JSON null for an empty optional and the value otherwise, so the snapshot keeps every key
// whether or not the value is known.
template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

// Copies tracker fields under the tracker lock, then releases it before reading the queue, Epic
// account, update status, config, autostart and history revision. None of those reads happen while
// the tracker lock is held.
Json Tracker::snapshot() const {
  Json s = Json::object();
  Json running = Json::array();
  {
    std::lock_guard lock(mutex_);
    s["needs_login"] = !state_.ready();
    s["version"] = VERSION;
    s["user"] = state_.user;
    s["server"] = state_.client->server;
    const auto steady = seams_.clock().steady;
    for (const auto& [norm, session] : state_.active) {
      Json item = Json::object();
      item["title"] = session.title;
      item["store"] = session.store;
      // Steady now minus the session's steady start, truncated by duration_cast: 61.9 s shows as
      // 61, and a wall-clock change does not move it.
      item["seconds"] =
          std::chrono::duration_cast<std::chrono::seconds>(steady - session.steady0).count();
      running.push_back(std::move(item));
    }
    s["running"] = std::move(running);
    s["pending"] = 0;  // filled in below, outside the tracker lock
    s["library_size"] = state_.library.size();
    s["installed"] = state_.games.size();
    s["installed_reported"] = or_null(state_.installed_reported);
    // Set to null here only to fix the key's position in the output; the account is looked up
    // after the lock.
    s["epic_account"] = nullptr;
    s["epic_exact"] = or_null(state_.epic_exact);
    s["epic_error"] = state_.epic_error;
    s["last_sync"] = or_null(state_.last_sync);
    s["error"] = state_.last_error;
  }
  s["pending"] = queue_load().size();
  s["epic_account"] = or_null(epic_account());
  const UpdateStatus update = update_status();
  s["update"] = update.offer;
  s["update_state"] = update.state;
  const Json config = load_config();
  // A stored notice is copied as is, even an empty string; without the key the field is null.
  s["notice"] = config.contains("pending_notice") ? config["pending_notice"] : Json(nullptr);
  s["autostart"] = autostart_enabled();
  s["log_dir"] = path_to_utf8(profile().log_dir);
  s["history_revision"] = history_revision();
  return s;
}

}  // namespace taldrin
