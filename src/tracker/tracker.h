// The Tracker: the one object holding the player's state while the program
// runs (server client, player id and library, installed games, running
// games, status texts), the session accounting that turns games seen running
// into finished sessions, and the poll cycle that delivers them.
//
// Locks, always taken in this order: the delivery lock (one flush at a time),
// the tracker lock (every field below), then the queue or settings lock, the
// log lock last. No lock is held during a server request or a scan.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/json_form.h"
#include "discovery/game_inventory.h"
#include "platform/process_list.h"
#include "server/taldrin.h"
#include "tracker/clock.h"
#include "tracker/session_record.h"
#include "tracker/stop_signal.h"

namespace taldrin {

constexpr std::chrono::seconds POLL_SECONDS{15};
constexpr std::chrono::seconds IDLE_POLL_SECONDS{3};
constexpr double INSTALL_REPORT_SECONDS = 600.0;
// More sleep than this between two cycles ends the sessions at the first.
constexpr std::chrono::seconds SLEEP_GAP_SECONDS{30};
// A sleep announced this long ago without a wake-up never happened.
constexpr std::chrono::minutes FAILED_SUSPEND_AFTER{5};
// A cycle rewrites the checkpoint once it is this old, so with the pause
// between cycles no write is more than a minute old.
constexpr std::chrono::seconds CHECKPOINT_SECONDS{45};

// Every field of the tracker, guarded by the tracker lock.
struct TrackerState {
  std::shared_ptr<Taldrin> client;
  std::optional<std::int64_t> player_id;
  std::set<std::string> library;
  GameInventory games;
  std::vector<std::pair<std::string, ActiveSession>> active;  // in opening order
  Json user;  // null when nobody is signed in
  std::string last_error;
  std::optional<std::string> last_sync;
  std::optional<std::int64_t> epic_synced;
  std::optional<std::int64_t> installed_reported;
  std::optional<bool> epic_exact;
  std::string epic_error;
  double _last_install_report = 0.0;

  bool ready() const { return player_id && *player_id != 0; }
};

// What tests replace; the product uses the defaults.
struct TrackerSeams {
  Clock clock = read_clocks;
  // The installed-game inventory (default: installed_games()).
  std::function<GameInventory()> inventory;
  // The running executables for a tick without a list (default: detection's own).
  std::function<std::vector<std::string>()> processes;
  std::chrono::milliseconds poll_wait = POLL_SECONDS;
  std::chrono::milliseconds idle_wait = IDLE_POLL_SECONDS;
  // The wait limit of every server client this tracker makes.
  std::chrono::milliseconds request_timeout = REQUEST_TIMEOUT;
};

class Tracker {
 public:
  // A tracker for `server`: TaldrinError for a blank address.
  explicit Tracker(const std::string& server, TrackerSeams seams = {});
  // A tracker whose client has an empty address: no server known yet.
  static std::unique_ptr<Tracker> unconfigured(TrackerSeams seams = {});

  // Waits until the short-lived background tasks have ended. The program
  // itself never destroys its tracker, so they never keep it alive.
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  bool ready() const;

  // One observation; `procs` replaces the list of running executables.
  void tick(const std::optional<std::vector<std::string>>& procs = std::nullopt);
  // The poll cycle; returns once the stop signal is set.
  void run();
  void flush();
  void beat();
  void report_installed();
  // Ignore list, library and inventory from the server and the disk; lets a
  // TaldrinError of the library request through.
  void refresh_library();
  // Closes the window, delivers what is open and sets the stop signal.
  // Safe to run twice.
  void shutdown();
  // Closes the running sessions into the queue, for good (no later cycle
  // opens one), without delivering: what comes first when Windows ends the
  // user's session and may end the process any moment.
  void queue_running();

  // The machine is about to sleep: the open sessions end now and none opens
  // until it has woken up (or, when it never went to sleep, for five minutes).
  void machine_suspending();
  // The machine woke up: the next cycle opens sessions for games still running.
  void machine_resumed();
  // Rewrites the checkpoint of the open sessions when the last write has aged;
  // the cycle calls it between its slow steps.
  void checkpoint_if_due();

  // The sign-in from the page; returns the user object.
  Json sign_in(const std::string& server, const std::string& username, const std::string& password);
  // Delivers what is open, forgets the session; never fails.
  void sign_out();
  // Runs `work` on a thread of its own that the tracker outlives (an Epic
  // synchronisation, the installed-games report); its failures are its own.
  void start_background(std::function<void()> work);

  // The status object for the page and the tray.
  Json snapshot() const;
  // The player's record of recent sessions and the week's play per day, by
  // this tracker's clock.
  Json history() const;

  // Runs `f` with the fields under the tracker lock.
  template <class F>
  auto with_state(F&& f) const {
    std::lock_guard lock(mutex_);
    return f(static_cast<const TrackerState&>(state_));
  }
  template <class F>
  auto with_state(F&& f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }

  // Runs `f` with the fields under the tracker lock, but only while `client`
  // is still the tracker's client: a task that outlived a sign-out (or a
  // sign-in to another account) stores nothing. True when `f` ran.
  template <class F>
  bool with_state_for(const std::shared_ptr<Taldrin>& client, F&& f) {
    std::lock_guard lock(mutex_);
    if (state_.client != client) return false;
    f(state_);
    return true;
  }

  const StopSignal& stop_event() const { return stop_event_; }
  const TrackerSeams& seams() const { return seams_; }
  // A new client for `server` with this tracker's request limits.
  std::shared_ptr<Taldrin> make_client(const std::string& server) const;

 private:
  enum class CloseCause { ended, sleep };
  // Closes the active session `norm` at `at`; the tracker lock is held.
  void close_locked(const std::string& norm, const ClockReading& at, CloseCause cause);
  // Closes every active session now, for a sign-out or an end.
  void close_all_locked();
  // The backstop for sleep nobody announced and the end of a suspend that
  // failed; records `now` as the last look at the clocks.
  void notice_sleep_locked(const ClockReading& now);
  // Writes the checkpoint when `changed` or aged; removes it when nothing runs.
  void update_checkpoint_locked(const ClockReading& now, bool changed);
  std::shared_ptr<Taldrin> client() const;
  std::shared_ptr<Taldrin> unconfigured_client() const;
  GameInventory take_inventory() const;
  void poll_once();

  TrackerSeams seams_;
  // What the last cycles read of the running processes.
  ProcessScan process_scan_;
  mutable std::mutex delivery_mutex_;
  // Held while a sign-in takes over the client and looks up its player.
  std::mutex sign_in_mutex_;
  mutable std::mutex mutex_;
  TrackerState state_;
  StopSignal stop_event_;
  // The sign-in's background tasks run on detached threads, so none is left
  // joinable once done; this counts those still running. The threads share
  // it, so it outlives the tracker for a thread's last step.
  struct BackgroundCount {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
  };
  std::shared_ptr<BackgroundCount> background_ = std::make_shared<BackgroundCount>();
  // Set while a sign-out or (for good) a shutdown is under way: a cycle that
  // began before it opens no session and names no game in presence.
  int winding_down_ = 0;
  // The clocks at the last cycle (or close): a sleep since then is measured from it.
  std::optional<ClockReading> last_look_;
  // Set by a sleep announcement until the wake-up: nothing opens meanwhile.
  std::optional<ClockReading> suspended_at_;
  // The steady clock at the last checkpoint write; empty when none is on disk.
  std::optional<std::chrono::microseconds> checkpoint_at_;
};

}  // namespace taldrin
