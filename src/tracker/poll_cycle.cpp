// The poll cycle and what it delivers: presence, the session queue and the
// installed-game report, plus the library refresh and the orderly shutdown.
#include <algorithm>

#include "discovery/ignore_list.h"
#include "profile/log.h"
#include "tracker/history.h"
#include "tracker/queue.h"
#include "tracker/tracker.h"
#include "window/window.h"

namespace taldrin {
namespace {

// Builds the {title, store} item shared by the presence call and the installed report.
Json title_and_store(const std::string& title, const std::string& store) {
  Json item = Json::object();
  item["title"] = title;
  item["store"] = store;
  return item;
}

}  // namespace

// An exception from a poll is stored as `last_error` and logged, so one failing cycle does not end
// the loop.
void Tracker::run() {
  while (!stop_event_.is_set()) {
    if (!ready()) {
      stop_event_.wait_for(seams_.idle_wait);
      continue;
    }
    try {
      poll_once();
    } catch (const std::exception& e) {
      with_state([&](TrackerState& s) { s.last_error = e.what(); });
      log(std::string("Fehler im Durchlauf: ") + e.what());
    }
    stop_event_.wait_for(seams_.poll_wait);
  }
}

// Order per cycle: tick, presence, a checkpoint, delivery, another checkpoint, then the installed
// report once `INSTALL_REPORT_SECONDS` have passed since the last one.
void Tracker::poll_once() {
  tick();
  // A server that keeps each request waiting long must not let the checkpoint age.
  beat();
  checkpoint_if_due();
  flush();
  checkpoint_if_due();
  const double last = with_state([](const TrackerState& s) { return s._last_install_report; });
  if (epoch_seconds(seams_.clock().wall) - last > INSTALL_REPORT_SECONDS) {
    GameInventory games = take_inventory();
    with_state([&](TrackerState& s) { s.games = std::move(games); });
    report_installed();
    // The time is taken after the report, so the next interval counts from its end.
    const double now = epoch_seconds(seams_.clock().wall);
    with_state([&](TrackerState& s) { s._last_install_report = now; });
  }
}

// `delivery_mutex_` serializes deliveries. The queue is copied under `mutex_` and sent outside it,
// so ticks can still close and queue sessions while a send waits.
void Tracker::flush() {
  std::lock_guard delivery(delivery_mutex_);
  std::shared_ptr<Taldrin> client;
  std::int64_t player_id = 0;
  Json records;
  {
    std::lock_guard lock(mutex_);
    if (!state_.ready()) return;
    client = state_.client;
    player_id = *state_.player_id;
    records = queue_load();
  }
  if (records.empty()) return;
  const std::size_t sent = records.size();
  try {
    Json reply = client->send(player_id, records);
    // Only the `sent` records taken before the send are removed; anything queued meanwhile stays
    // and stays unmarked in the history.
    queue_remove_delivered(sent);
    // Runs only after the server accepted the records; a `TaldrinError` skips both the removal and
    // the marking, so the records wait for the next flush.
    history_mark_delivered(records);
    const std::string synced = local_stamp(seams_.clock().wall);
    with_state_for(client, [&](TrackerState& s) {
      s.last_sync = synced;
      s.last_error.clear();
    });
    log("\xC3\xBC" "bertragen: " + json_line(reply));
  } catch (const TaldrinError& e) {
    with_state_for(client, [&](TrackerState& s) { s.last_error = e.what(); });
    log("\xC3\x9C" "bertragung fehlgeschlagen, " + std::to_string(sent) + " warten: " + e.what());
  }
}

// Reports what is running, newest started first; `stable_sort` keeps the map's order among equal
// starts. While winding down, the list is empty.
void Tracker::beat() {
  std::shared_ptr<Taldrin> client;
  std::int64_t player_id = 0;
  Json playing = Json::array();
  {
    std::lock_guard lock(mutex_);
    if (!state_.ready()) return;
    client = state_.client;
    player_id = *state_.player_id;
    if (winding_down_ == 0) {
      std::vector<const ActiveSession*> sessions;
      for (const auto& [norm, session] : state_.active) sessions.push_back(&session);
      std::stable_sort(sessions.begin(), sessions.end(),
                       [](const ActiveSession* a, const ActiveSession* b) { return a->steady0 > b->steady0; });
      for (const auto* s : sessions) playing.push_back(title_and_store(s->title, s->store));
    }
  }
  try {
    client->presence(player_id, playing);
  } catch (const TaldrinError& e) {
    // Errors are recorded in the state but not logged, unlike in the other calls.
    with_state_for(client, [&](TrackerState& s) { s.last_error = e.what(); });
  }
}

// The installed games are copied under the lock, then sorted and sent outside it.
void Tracker::report_installed() {
  std::shared_ptr<Taldrin> client;
  std::int64_t player_id = 0;
  std::vector<InstalledGame> games;
  {
    std::lock_guard lock(mutex_);
    if (!state_.ready()) return;
    client = state_.client;
    player_id = *state_.player_id;
    for (const auto& [folder, game] : state_.games) games.push_back(game);
  }
  // UTF-8 byte order is code point order, so upper case sorts first.
  std::stable_sort(games.begin(), games.end(), [](const InstalledGame& a, const InstalledGame& b) {
    return std::tie(a.title, a.store) < std::tie(b.title, b.store);
  });
  Json list = Json::array();
  for (const auto& g : games) list.push_back(title_and_store(g.title, g.store));
  try {
    Json reply = client->report_installed(player_id, list);
    std::int64_t count = static_cast<std::int64_t>(list.size());
    // The count the server returns wins; without a numeric "installed" member, the sent list's
    // length is used.
    if (reply.is_object() && reply.contains("installed") && reply["installed"].is_number())
      count = reply["installed"].get<std::int64_t>();
    with_state_for(client, [&](TrackerState& s) { s.installed_reported = count; });
    log("installiert gemeldet: " + std::to_string(count) + " Titel");
  } catch (const TaldrinError& e) {
    with_state_for(client, [&](TrackerState& s) { s.last_error = e.what(); });
    log(std::string("Installationsstand konnte nicht gemeldet werden: ") + e.what());
  }
}

// A failure of `ignored()` keeps the previous list, while a failure of `library()` propagates to
// the caller before the state changes.
void Tracker::refresh_library() {
  auto c = client();
  try {
    _IGNORED_FROM_SERVER.replace(c->ignored());
  } catch (const TaldrinError&) {
    // The previous server ignore list stays.
  }
  ServerLibrary lib = c->library();
  with_state_for(c, [&](TrackerState& s) {
    s.player_id = lib.player_id;
    s.library = std::move(lib.games);
    // Claimed before the poll cycle can queue a session for this player.
    if (s.ready()) history_claim(c->server, *s.player_id);
  });
  GameInventory games = take_inventory();
  with_state([&](TrackerState& s) { s.games = std::move(games); });
}

// Closes the window, stops any new session for good, closes the open sessions, then delivers them
// and sends a last presence, which is empty because winding down is set.
void Tracker::shutdown() {
  // The stop signal is set however the delivery below ends.
  struct SetOnExit {
    StopSignal& signal;
    ~SetOnExit() { signal.set(); }
  } set_on_exit{stop_event_};

  close_window();
  bool was_ready = false;
  {
    std::lock_guard lock(mutex_);
    // Nonzero, so `beat` sends an empty list from here on.
    winding_down_ = 1 << 20;  // for good: no later cycle opens a session
    was_ready = state_.ready();
    if (was_ready) close_all_locked();
  }
  if (was_ready) {
    flush();
    beat();
  }
}

// Closes the open sessions into the queue like `shutdown` does, but neither delivers them nor sets
// the stop signal.
void Tracker::queue_running() {
  std::lock_guard lock(mutex_);
  winding_down_ = 1 << 20;
  if (state_.ready()) close_all_locked();
}

}  // namespace taldrin
