/*
 * Implements the tracker's session accounting. tick compares the games detected in the process
 * list with the open sessions, opens new ones, closes vanished ones into the queue through
 * close_locked, then refreshes the on-disk checkpoint. Sleep handling runs under the same lock.
 * notice_sleep_locked ends sessions at the previous look when the clocks show more than
 * SLEEP_GAP_SECONDS asleep. machine_suspending closes everything and blocks openings until
 * machine_resumed, a seen sleep or FAILED_SUSPEND_AFTER. Background tasks run on detached threads
 * counted in a shared counter that the destructor waits on.
 */
#include "tracker/tracker.h"

#include <algorithm>
#include <map>

#include "discovery/detect_running.h"
#include "discovery/installed_games.h"
#include "discovery/normalize.h"
#include "profile/log.h"
#include "tracker/checkpoint.h"
#include "tracker/history.h"

namespace taldrin {
namespace {

// The client of an unconfigured tracker: made for a placeholder on this
// machine (so it loads the stored cookies like any client), then emptied.
constexpr const char* PLACEHOLDER_SERVER = "http://127.0.0.1";

}  // namespace

// seams_ is the first declared member, so it is ready when make_client reads its request_timeout
// here.
Tracker::Tracker(const std::string& server, TrackerSeams seams) : seams_(std::move(seams)) {
  state_.client = make_client(server);
}

// The address is cleared after construction, so the snapshot reports the server as an empty
// string.
std::unique_ptr<Tracker> Tracker::unconfigured(TrackerSeams seams) {
  auto tracker = std::make_unique<Tracker>(PLACEHOLDER_SERVER, std::move(seams));
  tracker->state_.client->server.clear();
  return tracker;
}

// Blocks until every task from start_background has brought the shared count to zero. Each thread
// holds its own shared_ptr to the count, so its final notify never touches a destroyed object.
Tracker::~Tracker() {
  std::unique_lock lock(background_->mutex);
  background_->done.wait(lock, [&] { return background_->running == 0; });
}

std::shared_ptr<Taldrin> Tracker::unconfigured_client() const {
  auto client = make_client(PLACEHOLDER_SERVER);
  client->server.clear();
  return client;
}

// The count rises before the thread exists, so a destructor running right after this call already
// waits for the task. The lambda copies the shared_ptr and takes ownership of the work.
void Tracker::start_background(std::function<void()> work) {
  {
    std::lock_guard lock(background_->mutex);
    ++background_->running;
  }
  std::thread([count = background_, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception&) {
      // Each task reports its own failures; nothing may end the process here.
    }
    // Decrementing and notifying under the count's mutex keeps the destructor's predicate check
    // from missing the wake-up.
    std::lock_guard lock(count->mutex);
    --count->running;
    count->done.notify_all();
  }).detach();
}

std::shared_ptr<Taldrin> Tracker::make_client(const std::string& server) const {
  return std::make_shared<Taldrin>(server, seams_.request_timeout);
}

std::shared_ptr<Taldrin> Tracker::client() const {
  std::lock_guard lock(mutex_);
  return state_.client;
}

bool Tracker::ready() const {
  std::lock_guard lock(mutex_);
  return state_.ready();
}

// An injected inventory replaces the disk scan, letting tests fix the installed games.
GameInventory Tracker::take_inventory() const {
  return seams_.inventory ? seams_.inventory() : installed_games();
}

// Works in two phases. Games, library and client are copied under the lock and detection runs
// unlocked; then the lock is retaken to update sessions. The running list comes from the explicit
// procs if given, else seams_.processes, else the tracker's own process scan.
void Tracker::tick(const std::optional<std::vector<std::string>>& procs) {
  GameInventory games;
  std::set<std::string> library;
  std::shared_ptr<Taldrin> client;
  {
    std::lock_guard lock(mutex_);
    games = state_.games;
    library = state_.library;
    client = state_.client;
  }
  std::optional<std::vector<std::string>> paths = procs;
  if (!paths && seams_.processes) paths = seams_.processes();
  const std::vector<InstalledGame> running =
      paths ? detect_running(games, library, *paths) : detect_running(games, library, process_scan_.processes());

  // Several detections of one normalized title collapse to the first. order keeps first-seen order
  // so new sessions open in detection order, and the pointers stay valid because running lives to
  // the end of the call.
  std::map<std::string, const InstalledGame*> now_running;
  std::vector<std::string> order;
  for (const auto& game : running) {
    auto norm = normalize(game.title);
    if (now_running.emplace(norm, &game).second) order.push_back(norm);
  }

  std::lock_guard lock(mutex_);
  auto& active = state_.active;
  auto is_active = [&](const std::string& norm) {
    return std::any_of(active.begin(), active.end(), [&](const auto& a) { return a.first == norm; });
  };
  // A sign-out (or a sign-out and a new sign-in) during detection: what was
  // seen belongs to the old library, and nobody may be charged for it.
  if (!state_.ready() || state_.client != client) return;
  const ClockReading now = seams_.clock();
  // Sessions ended by a detected sleep shrink active, which counts as a change and forces a
  // checkpoint update.
  const std::size_t open_before = active.size();
  notice_sleep_locked(now);
  bool changed = active.size() != open_before;
  // No session opens while a sign-out or shutdown is winding down, or while an announced suspend
  // is still pending.
  if (winding_down_ == 0 && !suspended_at_) {
    for (const auto& norm : order) {
      if (is_active(norm)) continue;
      const InstalledGame& game = *now_running[norm];
      // Each session keeps the wall time and its stamp for the record, and the steady time for
      // measuring its running length.
      active.emplace_back(norm, ActiveSession{game.title, game.store, now.wall, utc_stamp(now.wall), now.steady});
      log("gestartet: " + game.title);
      changed = true;
    }
  }
  // Ended sessions are collected first because close_locked erases from active, which the loop
  // above iterates.
  std::vector<std::string> gone;
  for (const auto& [norm, session] : active)
    if (!now_running.count(norm)) gone.push_back(norm);
  for (const auto& norm : gone) close_locked(norm, now, CloseCause::ended);
  // A write is forced when anything opened or closed; otherwise update_checkpoint_locked writes
  // only once the last write has aged.
  update_checkpoint_locked(now, changed || !gone.empty());
}

// Example: 3 h asleep since the last look gives slept_since above 30 s, so every open session ends
// at the last look's clocks rather than now. Exactly 30 s is not above the limit, so it counts as
// a pause and nothing is cut.
void Tracker::notice_sleep_locked(const ClockReading& now) {
  if (last_look_ && now.slept_since(*last_look_) > SLEEP_GAP_SECONDS) {
    // Whatever was announced is over: the machine slept and is awake again.
    suspended_at_.reset();
    const ClockReading before = *last_look_;
    while (!state_.active.empty()) close_locked(state_.active.front().first, before, CloseCause::sleep);
  }
  // A suspend announced at least five steady minutes ago, with no sleep seen since, is dropped and
  // openings resume. With 15 s cycles the cycle at 300 s is the first to reopen.
  if (suspended_at_ && now.steady - suspended_at_->steady >= FAILED_SUSPEND_AFTER) {
    suspended_at_.reset();
    log("Ruhezustand angek\xC3\xBCndigt, aber ausgeblieben \xE2\x80\x94 laufende Spiele z\xC3\xA4hlen wieder");
  }
  // Stored after both checks, so the next call measures sleep from this reading.
  last_look_ = now;
}

// An unknown norm returns without effect. Otherwise the session is moved out and erased before
// queueing. The callback picks the log line: a sleep-specific one for CloseCause::sleep,
// session_line with "beendet" otherwise.
void Tracker::close_locked(const std::string& norm, const ClockReading& at, CloseCause cause) {
  auto& active = state_.active;
  auto it = std::find_if(active.begin(), active.end(), [&](const auto& a) { return a.first == norm; });
  if (it == active.end()) return;
  const ActiveSession session = std::move(it->second);
  active.erase(it);
  queue_session(session_record(session, at), [cause](const std::string& title, long long minutes) {
    if (cause == CloseCause::sleep)
      return "Ruhezustand: " + title + " bis hierher gez\xC3\xA4hlt \xE2\x80\x94 " + std::to_string(minutes) + " min";
    return session_line("beendet", title, minutes);
  });
}

Json Tracker::history() const { return history_view(seams_.clock().wall); }

// The sleep check runs first, so sessions the machine slept through end at the last look, not now;
// the rest end now.
void Tracker::close_all_locked() {
  const ClockReading now = seams_.clock();
  notice_sleep_locked(now);
  while (!state_.active.empty()) close_locked(state_.active.front().first, now, CloseCause::ended);
  update_checkpoint_locked(now, true);
}

void Tracker::update_checkpoint_locked(const ClockReading& now, bool changed) {
  // With nothing open, the file is removed only if a write was recorded, and the write time is
  // cleared either way.
  if (state_.active.empty()) {
    if (checkpoint_at_) remove_checkpoint();
    checkpoint_at_.reset();
    return;
  }
  // Unchanged and less than 45 steady seconds since the last write: skip. Example: written at 0 s,
  // the cycles at 15 s and 30 s skip and the one at 45 s rewrites.
  if (!changed && checkpoint_at_ && now.steady - *checkpoint_at_ < CHECKPOINT_SECONDS) return;
  // Slept since the last cycle: that cycle ends the sessions before the sleep.
  if (last_look_ && now.slept_since(*last_look_) > SLEEP_GAP_SECONDS) return;
  Json records = Json::array();
  for (const auto& [norm, session] : state_.active) records.push_back(session_record(session, now));
  // A failed write keeps the old checkpoint; the next cycle tries again.
  if (save_checkpoint(records)) checkpoint_at_ = now.steady;
}

void Tracker::checkpoint_if_due() {
  std::lock_guard lock(mutex_);
  update_checkpoint_locked(seams_.clock(), false);
}

// The sleep check runs before the mark is set. Every session then closes at now with the sleep
// cause, and the forced update removes the checkpoint because nothing is open.
void Tracker::machine_suspending() {
  std::lock_guard lock(mutex_);
  const ClockReading now = seams_.clock();
  notice_sleep_locked(now);
  suspended_at_ = now;
  while (!state_.active.empty()) close_locked(state_.active.front().first, now, CloseCause::sleep);
  update_checkpoint_locked(now, true);
}

// This only clears the mark; the next tick that still sees a game opens a new session for it.
void Tracker::machine_resumed() {
  std::lock_guard lock(mutex_);
  suspended_at_.reset();
}

}  // namespace taldrin
