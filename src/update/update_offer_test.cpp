/*
 * Tests the update worker and the watcher. They drive _start_update and _update_watcher, with a
 * Recorder or a WatcherRun supplying UpdateActions in place of the program's own. The shared
 * update state and the pending offer are reset around every test, and work done on other threads
 * is observed by polling with wait_until. A promise lets a test hold the worker inside apply while
 * it sends another confirmation.
 */
#include "update/update_offer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "common/update_state.h"
#include "profile/log.h"
#include "support/epic_env.h"
#include "support/stand_in.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {
using namespace std::chrono_literals;
using testing::PLAYER;
using testing::wait_until;

// The only offer a Recorder's apply accepts; any other makes it throw.
const Json OFFER = {{"version", "1.10.0"}, {"file", "/static/T.exe"}, {"sha256", ""},
                    {"notes", Json::array()}, {"current", "1.9.0"}};

// Searches the whole log text for a fragment.
bool logged(const std::string& text) { return testing::whole_log().find(text) != std::string::npos; }

// Records what the worker does; every action succeeds unless told otherwise.
struct Recorder {
  // Atomic because the worker thread increments these while the test thread reads them.
  std::atomic<int> applies{0}, restarts{0}, windows_closed{0}, icons_removed{0}, ends{0};
  std::atomic<bool> icon_removed_before_end{false};
  std::promise<void> release_apply;
  // Shared so that every apply call, including a later second attempt, waits on the same release
  // and passes once it is set.
  std::shared_future<void> apply_released = release_apply.get_future().share();
  // The path apply returns; nullopt stands for a failed download that raises nothing.
  std::optional<std::string> apply_result = "C:/Spiele/TaldrinTracker.exe";
  bool restart_result = true;
  std::string state_at_restart;
  Json offer_at_restart;
  std::string server_applied;
  std::vector<std::string> restart_argv;

  UpdateActions actions() {
    UpdateActions a;
    a.apply = [this](const std::string& server, const Json& offer) -> std::optional<std::string> {
      ++applies;
      server_applied = server;
      apply_released.wait();
      // The exception path: the worker logs this reason and sets "error".
      if (offer != OFFER) throw std::runtime_error("falsches Angebot");
      return apply_result;
    };
    a.restart = [this](const std::string& path, const std::vector<std::string>& argv) {
      // Captured at the moment of restart: the test expects "done" with the offer still pending.
      state_at_restart = update_status().state;
      offer_at_restart = update_status().offer;
      restart_argv = argv;
      ++restarts;
      return restart_result;
    };
    a.argv = [] { return std::vector<std::string>{"TaldrinTracker.exe", "--silent", "--auto-update"}; };
    a.close_window = [this] { ++windows_closed; };
    a.remove_tray_icon = [this] {
      ++icons_removed;
      // True only when the icon was removed before end_process ran.
      icon_removed_before_end = ends == 0;
    };
    a.end_process = [this] { ++ends; };
    // The worker never fetches; a call would throw.
    a.fetch = [](const std::string&) -> Json { throw std::logic_error("not used"); };
    // Shorter than DONE_PAUSE, which is 1500 ms, so the success test stays quick.
    a.done_pause = 50ms;
    return a;
  }
};

class UpdateOfferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The update state and the offer are shared by all tests, so each test starts and ends idle
    // with no offer.
    set_pending_update(nullptr);
    set_update_state("idle");
  }
  void TearDown() override {
    set_pending_update(nullptr);
    set_update_state("idle");
  }
  bool state_is(const std::string& s) {
    // Waits up to 30 s, because the worker changes the state on its own thread.
    return wait_until([&] { return update_status().state == s; }, 30s);
  }

  testing::ScopedProfile profile;
};

TEST_F(UpdateOfferTest, NoOfferPendingChangesNothing) {
  auto tracker = Tracker::unconfigured();
  Recorder r;
  // Released at once, so no apply would block if one did start.
  r.release_apply.set_value();
  for (const char* state : {"idle", "error", "done"}) {
    set_update_state(state);
    // Without an offer no worker is claimed, whatever the state was.
    EXPECT_EQ(_start_update(*tracker, r.actions()), (Json{{"error", "Kein Update vorgemerkt."}}));
    EXPECT_EQ(update_status().state, state);
  }
  EXPECT_EQ(r.applies, 0);
}

// Two confirmations in quick succession start one worker; a failed attempt
// leaves the offer for the next confirmation.
TEST_F(UpdateOfferTest, OneWorkerAtATimeAndAnotherTryAfterAFailure) {
  // The server is given with a trailing slash; the test expects apply to receive it without one.
  auto tracker = std::make_unique<Tracker>("https://taldrin.example/");
  set_pending_update(OFFER);
  Recorder r;
  r.apply_result = std::nullopt;
  const Json busy = {{"ok", true}, {"state", "busy"}};
  EXPECT_EQ(_start_update(*tracker, r.actions()), busy);
  // The first worker is still held inside apply, so the second confirmation only answers "busy"
  // and starts no worker.
  EXPECT_EQ(_start_update(*tracker, r.actions()), busy);
  EXPECT_EQ(update_status().state, "busy");
  r.release_apply.set_value();
  ASSERT_TRUE(state_is("error"));
  EXPECT_EQ(r.applies, 1);
  EXPECT_EQ(r.server_applied, "https://taldrin.example");
  // A failed attempt leaves the offer pending for the next confirmation.
  EXPECT_EQ(update_status().offer, OFFER);
  EXPECT_EQ(r.restarts, 0);

  // After "error" a new confirmation starts a second worker; the promise is already set, so its
  // apply returns at once.
  EXPECT_EQ(_start_update(*tracker, r.actions()), busy);
  ASSERT_TRUE(wait_until([&] { return r.applies == 2; }));
  ASSERT_TRUE(state_is("error"));
}

TEST_F(UpdateOfferTest, FailureRaisedByTheDownloadIsLogged) {
  auto tracker = Tracker::unconfigured();
  // This offer differs from OFFER, so apply throws "falsches Angebot".
  set_pending_update(Json{{"version", "anders"}});
  Recorder r;
  r.release_apply.set_value();
  _start_update(*tracker, r.actions());
  ASSERT_TRUE(state_is("error"));
  EXPECT_TRUE(logged("Update fehlgeschlagen: falsches Angebot"));
  EXPECT_FALSE(update_status().offer.is_null());
}

// A confirmed update: "done" before the restart, the offer cleared after it,
// the running session delivered by the shutdown, the window closed, the end.
TEST_F(UpdateOfferTest, SuccessRestartsDeliversAndEnds) {
  testing::TrackerFixture f({"Hades"});
#ifdef _WIN32
  f.install("c:\\games\\hades", "Hades", "steam");
  const std::string exe = "C:\\Games\\Hades\\Hades.exe";
#else
  f.install("/games/hades", "Hades", "steam");
  const std::string exe = "/games/hades/Hades.exe";
#endif
  auto tracker = f.ready_tracker();
  // Reports Hades' executable as running, so the tracker has a session open when the worker shuts
  // it down.
  tracker->tick(std::vector<std::string>{exe});
  f.clock.advance(600);
  set_pending_update(OFFER);
  Recorder r;
  r.release_apply.set_value();
  _start_update(*tracker, r.actions());
  // end_process only counts here, so the worker returns and the test can inspect what it left
  // behind.
  ASSERT_TRUE(wait_until([&] { return r.ends == 1; }));
  EXPECT_EQ(r.state_at_restart, "done");
  EXPECT_EQ(r.offer_at_restart, OFFER);
  EXPECT_EQ(r.restart_argv, (std::vector<std::string>{"TaldrinTracker.exe", "--silent", "--auto-update"}));
  // The offer is cleared only after a successful restart, and the state stays "done".
  EXPECT_TRUE(update_status().offer.is_null());
  EXPECT_EQ(update_status().state, "done");
  EXPECT_TRUE(tracker->stop_event().is_set());
  EXPECT_EQ(r.windows_closed, 1);
  // The process ends without unwinding: its tray icon would stay behind.
  EXPECT_EQ(r.icons_removed, 1);
  EXPECT_TRUE(r.icon_removed_before_end);
  // The shutdown inside the worker delivered the single running session to the test server.
  const Json sessions = f.server.player_data(PLAYER)["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["title"], "Hades");
}

// The new build would not start: this tracker keeps running with the offer.
TEST_F(UpdateOfferTest, FailedRestartKeepsTrackerRunning) {
  auto tracker = Tracker::unconfigured();
  set_pending_update(OFFER);
  Recorder r;
  r.release_apply.set_value();
  // The restart reports failure, so the worker must stop before set_pending_update and the
  // shutdown.
  r.restart_result = false;
  _start_update(*tracker, r.actions());
  ASSERT_TRUE(wait_until([&] { return r.restarts == 1; }));
  ASSERT_TRUE(state_is("error"));
  EXPECT_EQ(update_status().offer, OFFER);
  EXPECT_FALSE(tracker->stop_event().is_set());
  EXPECT_EQ(r.ends, 0);
  EXPECT_EQ(r.icons_removed, 0);
}

// Runs _update_watcher on its own thread, with a fetch that counts its calls and always returns
// the same answer. Only fetch and the interval are set, because the watcher uses nothing else.
struct WatcherRun {
  std::atomic<int> fetches{0};
  std::thread thread;
  void start(Tracker& tracker, std::chrono::milliseconds interval, Json answer) {
    UpdateActions a;
    a.fetch = [this, answer](const std::string& server) {
      EXPECT_EQ(server, "https://t.example");
      ++fetches;
      return answer;
    };
    a.check_interval = interval;
    // The thread holds the tracker by reference, so each test shuts it down and joins the thread
    // before the tracker goes away.
    thread = std::thread([&tracker, a] { _update_watcher(tracker, "https://t.example", a); });
  }
};

TEST_F(UpdateOfferTest, WatcherSetsTheOfferAndThenStopsLooking) {
  auto tracker = Tracker::unconfigured();
  WatcherRun watcher;
  watcher.start(*tracker, 20ms, OFFER);
  // The first fetch comes after one 20 ms interval.
  ASSERT_TRUE(wait_until([] { return !update_status().offer.is_null(); }));
  EXPECT_EQ(update_status().offer, OFFER);
  // The watcher logs just after it has set the offer.
  EXPECT_TRUE(wait_until([] { return logged("Update 1.10.0 gefunden"); }));
  // While the offer is pending, also after a failed attempt, no more looks.
  set_update_state("error");
  // Ten intervals pass, but while an offer is pending every pass skips fetching, even with the
  // state back at "error".
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(watcher.fetches, 1);
  tracker->shutdown();
  watcher.thread.join();
}

TEST_F(UpdateOfferTest, WatcherSkipsWhileBusyAndSurvivesFailures) {
  auto tracker = Tracker::unconfigured();
  // While the state is "busy" every pass skips without fetching.
  set_update_state("busy");
  WatcherRun watcher;
  // A null answer means no newer version, so the offer stays empty and the watcher keeps fetching
  // on every pass.
  watcher.start(*tracker, 20ms, nullptr);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(watcher.fetches, 0);
  set_update_state("error");
  ASSERT_TRUE(wait_until([&] { return watcher.fetches >= 3; }));
  EXPECT_TRUE(update_status().offer.is_null());
  tracker->shutdown();
  watcher.thread.join();
}

TEST_F(UpdateOfferTest, WatcherWaitsTheIntervalFirstAndEndsOnTheStopSignal) {
  auto tracker = Tracker::unconfigured();
  WatcherRun watcher;
  // With the full six-hour interval the first wait is still running at shutdown, and the test
  // expects the stop signal to end it without a fetch.
  watcher.start(*tracker, UPDATE_CHECK_SECONDS, OFFER);
  std::this_thread::sleep_for(100ms);
  tracker->shutdown();
  watcher.thread.join();
  EXPECT_EQ(watcher.fetches, 0);
}

}  // namespace
}  // namespace taldrin
