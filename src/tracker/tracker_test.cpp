/*
 * Tests the tracker's session accounting and poll cycle against a test server and a test clock.
 * They cover the length bounds that decide whether a session is queued or discarded, duplicate
 * detections and presence lists, and delivery while the server is slow, down or redirecting. They
 * also cover the ten-minute installed-games report, shutdown and queue_running, a failing process
 * scan, and a sign-out that lands mid-detection. HadesFixture installs Hades and Celeste under
 * Steam folders. Each test checks the queue, the server's recorded requests and the log's message
 * text.
 */
#include "tracker/tracker.h"

#include <gtest/gtest.h>

#include <thread>

#include "profile/log.h"
#include "tracker/queue.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

using testing::PLAYER;
using testing::exe_path;
using testing::TrackerFixture;

// Paths are written with Windows separators; folder_key turns them into slashes off Windows.
const std::string kSteamGame = "C:\\Games\\Steam\\steamapps\\common\\Hades";
const std::string kEpicGame = "C:\\Games\\Epic\\Hades";
const std::string kHadesExe = kSteamGame + "\\Hades.exe";

// Lowercases the whole path and, off Windows, replaces every backslash with a slash, so
// C:\Games\Hades becomes c:/games/hades there and c:\games\hades on Windows.
std::string folder_key(const std::string& path) {
  std::string key = path;
  for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#ifndef _WIN32
  for (auto& c : key) if (c == '\\') c = '/';
#endif
  return key;
}

// The log's messages without their time stamps.
std::vector<std::string> log_messages() {
  std::vector<std::string> out;
  // The first 21 characters of a line are taken as its time stamp and cut off; a line of 21
  // characters or fewer is kept whole.
  for (const auto& line : read_log()) out.push_back(line.size() > 21 ? line.substr(21) : line);
  return out;
}

bool logged(const std::string& message) {
  auto lines = log_messages();
  return std::find(lines.begin(), lines.end(), message) != lines.end();
}

struct HadesFixture : TrackerFixture {
  HadesFixture() : TrackerFixture({"Hades", "Celeste"}) {
    install(folder_key(kSteamGame), "Hades", "steam");
    install(folder_key("C:\\Games\\Steam\\steamapps\\common\\Celeste"), "Celeste", "steam");
  }
};

// The cases sit on either side of each bound. 59.9 s and 86401 s are only logged as discarded. 60
// s, 3599 s and 86400.5 s are queued, and the log gives whole minutes, truncated: 3599 s is 59
// min.
TEST(TrackerTest, SessionBoundsDecideWhatIsQueued) {
  struct Case {
    double seconds;
    bool queued;
    std::string line;
  };
  const Case cases[] = {
      {59.9, false, "verworfen: Hades nach 59s"},
      {60.0, true, "beendet: Hades \xE2\x80\x94 1 min"},
      {3599.0, true, "beendet: Hades \xE2\x80\x94 59 min"},
      {86400.5, true, "beendet: Hades \xE2\x80\x94 1440 min"},
      {86401.0, false, "verworfen: Hades nach 86401s"},
  };
  for (const auto& c : cases) {
    HadesFixture f;
    auto tracker = f.ready_tracker();
    tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
    f.clock.advance(c.seconds);
    tracker->tick(std::vector<std::string>{});
    EXPECT_TRUE(logged(c.line)) << c.line;
    const Json queue = f.queued();
    ASSERT_EQ(queue.size(), c.queued ? 1u : 0u) << c.seconds;
    if (c.queued) {
      // started_at is the fixture clock's initial wall stamp and ended_at is its current one. The
      // expected seconds are the case's length truncated by the cast, so 86400.5 expects 86400.
      EXPECT_EQ(json_line(queue[0]),
                "{\"title\": \"Hades\", \"store\": \"steam\", \"started_at\": "
                "\"2024-03-09T18:04:11.250113\", \"ended_at\": \"" +
                    utc_stamp(f.clock.now()) + "\", \"seconds\": " +
                    std::to_string(static_cast<long long>(c.seconds)) + "}");
    }
  }
}

// A second tick with the same list keeps the one session and its original start stamp, logs a
// single start and queues nothing.
TEST(TrackerTest, SameProcessesTwiceOpenOnceAndCloseNothing) {
  HadesFixture f;
  auto tracker = f.ready_tracker();
  const std::vector<std::string> procs{exe_path(kHadesExe)};
  tracker->tick(procs);
  f.clock.advance(15);
  tracker->tick(procs);
  tracker->with_state([](const TrackerState& s) {
    ASSERT_EQ(s.active.size(), 1u);
    EXPECT_EQ(s.active[0].second.started_at, "2024-03-09T18:04:11.250113");
  });
  auto lines = log_messages();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "gestartet: Hades"), 1);
  EXPECT_EQ(f.queued().size(), 0u);
}

// Hades seen through both its Steam and its Epic executable normalizes to one key in tick, so only
// one session opens.
TEST(TrackerTest, OneGameThroughBothLaunchersIsOneSession) {
  HadesFixture f;
  f.install(folder_key(kEpicGame), "Hades", "epic");
  auto tracker = f.ready_tracker();
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe), exe_path(kEpicGame + "\\Hades.exe")});
  EXPECT_EQ(tracker->with_state([](const TrackerState& s) { return s.active.size(); }), 1u);
}

// The first beat, before any tick, sends an empty list. The second lists Celeste ahead of Hades,
// the later-opened game first.
TEST(TrackerTest, PresenceEveryCycleNewestFirstAndEmptyWhenIdle) {
  HadesFixture f;
  auto tracker = f.ready_tracker();
  tracker->beat();
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
  f.clock.advance(15);
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe),
                                         exe_path("C:\\Games\\Steam\\steamapps\\common\\Celeste\\C.exe")});
  tracker->beat();
  const auto presence = f.server.requests_to("/api/players/7/presence");
  ASSERT_EQ(presence.size(), 2u);
  EXPECT_EQ(presence[0].body, "{\"playing\": []}");
  EXPECT_EQ(presence[1].body,
            "{\"playing\": [{\"title\": \"Celeste\", \"store\": \"steam\"}, "
            "{\"title\": \"Hades\", \"store\": \"steam\"}]}");
}

// Built directly, the tracker has no player id and is not ready. So beat, flush and
// report_installed send no request, even with a record waiting in the queue.
TEST(TrackerTest, NothingIsSentWhileNotReady) {
  HadesFixture f;
  Tracker tracker(f.server.url(), f.seams());
  queue_add(Json{{"title", "Hades"}});
  tracker.beat();
  tracker.flush();
  tracker.report_installed();
  EXPECT_TRUE(f.server.requests().empty());
}

// The server holds the delivery for 600 ms, and the tick 200 ms in closes Hades during it. The
// record queued meanwhile must survive the flush that delivered Alt, and the next flush sends it
// as the second session.
TEST(TrackerTest, SessionClosedDuringDeliveryStaysQueued) {
  HadesFixture f;
  auto tracker = f.ready_tracker();
  queue_add(Json{{"title", "Alt"}, {"store", "steam"}, {"started_at", "x"}, {"ended_at", "y"}, {"seconds", 100}});
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
  f.clock.advance(120);
  f.server.delay("/api/players/7/sessions", std::chrono::milliseconds(600));
  std::thread delivery([&] { tracker->flush(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tracker->tick(std::vector<std::string>{});  // closes Hades while the request is under way
  delivery.join();
  Json queue = f.queued();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0]["title"], "Hades");
  f.server.delay("/api/players/7/sessions", std::chrono::milliseconds(0));
  tracker->flush();
  EXPECT_EQ(f.queued().size(), 0u);
  const Json delivered = f.server.player_data(PLAYER)["sessions"];
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0]["title"], "Alt");
  EXPECT_EQ(delivered[1]["title"], "Hades");
}

// Three failed flushes keep all three records and set the snapshot error to HTTP 503. After
// recovery one request delivers all three, and the following flush sends nothing. The error then
// clears and last_sync holds a 19-character stamp.
TEST(TrackerTest, ServerDownForCyclesThenEveryRecordArrivesOnce) {
  HadesFixture f;
  auto tracker = f.ready_tracker();
  f.server.force("/api/players/7/sessions", 503, "<html>down</html>", "text/html");
  for (int i = 0; i < 3; ++i) {
    tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
    f.clock.advance(61);
    tracker->tick(std::vector<std::string>{});
    tracker->flush();
  }
  EXPECT_TRUE(logged("\xC3\x9C" "bertragung fehlgeschlagen, 3 warten: HTTP 503"));
  EXPECT_EQ(tracker->snapshot()["error"], "HTTP 503");
  EXPECT_EQ(f.queued().size(), 3u);
  f.server.reset(false);
  f.server.add_user("anna", "pw", PLAYER);
  f.server.add_player(PLAYER, "Anna", {"Hades"});
  // The session cookie survives the reset only on the client; sign in again.
  tracker->with_state([](TrackerState& s) { return s.client; })->login("anna", "pw");
  tracker->flush();
  tracker->flush();
  EXPECT_EQ(f.server.player_data(PLAYER)["sessions"].size(), 3u);
  EXPECT_EQ(f.server.requests_to("/api/players/7/sessions").size(), 1u);
  EXPECT_EQ(f.queued().size(), 0u);
  EXPECT_EQ(tracker->snapshot()["error"], "");
  EXPECT_EQ(tracker->snapshot()["last_sync"].get<std::string>().size(), 19u);
}

// run reports installed games on its first cycle. Advancing exactly 600 s brings no second report,
// because the interval must be exceeded, and one more second does. Rising presence counts show
// that cycles passed between the checks.
TEST(TrackerTest, InstalledGamesReportedOnFirstCycleThenEveryTenMinutes) {
  HadesFixture f;
  auto tracker = f.ready_tracker();
  std::thread poll([&] { tracker->run(); });
  auto reports = [&] { return f.server.requests_to("/api/players/7/installed").size(); };
  auto presences = [&] { return f.server.requests_to("/api/players/7/presence").size(); };
  auto wait_until = [](auto pred) {
    for (int i = 0; i < 500 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
  };
  ASSERT_TRUE(wait_until([&] { return reports() == 1; }));
  ASSERT_TRUE(wait_until([&] { return presences() >= 4; }));
  EXPECT_EQ(reports(), 1u);
  f.clock.advance(600);  // exactly 600 s later: not yet
  const auto seen = presences();
  ASSERT_TRUE(wait_until([&] { return presences() >= seen + 3; }));
  EXPECT_EQ(reports(), 1u);
  f.clock.advance(1);
  ASSERT_TRUE(wait_until([&] { return reports() == 2; }));
  tracker->shutdown();
  poll.join();
  EXPECT_EQ(f.server.requests_to("/api/players/7/installed")[0].body,
            "[{\"title\": \"Celeste\", \"store\": \"steam\"}, {\"title\": \"Hades\", \"store\": \"steam\"}]");
  EXPECT_TRUE(logged("installiert gemeldet: 2 Titel"));
}

// The second shutdown finds nothing left to do. One session is delivered in a single request, and
// of the two presence requests the last one lists nothing.
TEST(TrackerTest, ShutdownTwiceDeliversOnceAndSendsEmptyPresence) {
  HadesFixture f;
  auto tracker = f.ready_tracker();
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
  f.clock.advance(90);
  tracker->shutdown();
  tracker->shutdown();
  EXPECT_TRUE(tracker->stop_event().is_set());
  EXPECT_EQ(f.server.player_data(PLAYER)["sessions"].size(), 1u);
  EXPECT_EQ(f.server.requests_to("/api/players/7/sessions").size(), 1u);
  const auto presence = f.server.requests_to("/api/players/7/presence");
  ASSERT_EQ(presence.size(), 2u);
  EXPECT_EQ(presence[1].body, "{\"playing\": []}");
  // A cycle that was under way opens nothing once the shutdown has begun.
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
  EXPECT_EQ(tracker->with_state([](const TrackerState& s) { return s.active.size(); }), 0u);
}

// The 90 s session goes to the queue with no session request sent, and the later shutdown is what
// delivers it.
TEST(TrackerTest, QueueRunningQueuesWithoutSendingAndOpensNothingLater) {
  HadesFixture f;
  auto tracker = f.ready_tracker();
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
  f.clock.advance(90);
  tracker->queue_running();
  const Json queued = f.queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["title"], "Hades");
  EXPECT_EQ(queued[0]["seconds"], 90);
  EXPECT_TRUE(f.server.requests_to("/api/players/7/sessions").empty());
  // The game is still seen while Windows winds down: no new session.
  tracker->tick(std::vector<std::string>{exe_path(kHadesExe)});
  EXPECT_EQ(tracker->with_state([](const TrackerState& s) { return s.active.size(); }), 0u);
  // The shutdown that may follow delivers it once.
  tracker->shutdown();
  EXPECT_EQ(f.server.player_data(PLAYER)["sessions"].size(), 1u);
  EXPECT_TRUE(f.queued().empty());
}

// Every call to the process seam throws, so each cycle logs the error with the exception text and
// sends no presence. The loop waits up to about 3 s (300 × 10 ms) for that log line.
TEST(TrackerTest, FailingTickSkipsTheRestOfTheCycle) {
  HadesFixture f;
  auto seams = f.seams();
  seams.processes = []() -> std::vector<std::string> { throw std::runtime_error("Prozessliste kaputt"); };
  Tracker tracker(f.server.url(), seams);
  tracker.with_state([](TrackerState& s) { return s.client; })->login("anna", "pw");
  tracker.refresh_library();
  f.server.clear_requests();
  std::thread poll([&] { tracker.run(); });
  for (int i = 0; i < 300 && !logged("Fehler im Durchlauf: Prozessliste kaputt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  tracker.shutdown();
  poll.join();
  EXPECT_TRUE(logged("Fehler im Durchlauf: Prozessliste kaputt"));
  // Only the shutdown's own presence went out.
  EXPECT_EQ(f.server.requests_to("/api/players/7/presence").size(), 1u);
}

// A delivery answered by a redirect was never taken by the server: the
// repeated GET only reads the new address. The records stay queued.
TEST(TrackerTest, RedirectedDeliveryKeepsTheRecords) {
  // Each redirect status gets a fresh fixture. The record stays queued, the failure is logged with
  // the status, and last_sync stays null because nothing was accepted.
  for (int status : {301, 302, 303}) {
    HadesFixture f;
    auto tracker = f.ready_tracker();
    f.server.set_static_file("/static/ok.json", "{}", "application/json");
    f.server.redirect("/api/players/7/sessions", status, "/static/ok.json");
    queue_add(Json{{"title", "Hades"}, {"store", "steam"}, {"started_at", "x"}, {"ended_at", "y"}, {"seconds", 90}});
    tracker->flush();
    EXPECT_EQ(f.queued().size(), 1u) << status;
    EXPECT_TRUE(logged("\xC3\x9C" "bertragung fehlgeschlagen, 1 warten: Der Server leitet die Zustellung um (HTTP " +
                       std::to_string(status) + ") \xE2\x80\x94 die Sitzungen wurden nicht angenommen."))
        << status;
    EXPECT_TRUE(tracker->snapshot()["last_sync"].is_null());
  }
}

// A cycle whose detection is still running when the player signs out must
// not open sessions from the old library afterwards: such a session would
// outlive the sign-out and be charged to whoever signs in next.
TEST(TrackerTest, CycleMeetingASignOutOpensNothing) {
  HadesFixture f;
  // The seam must call into the tracker that is built with it, so it reaches it through a pointer
  // set only after construction.
  Tracker* self = nullptr;
  auto seams = f.seams();
  seams.processes = [&] {
    self->sign_out();  // the sign-out lands while the processes are scanned
    return std::vector<std::string>{exe_path(kHadesExe)};
  };
  Tracker tracker(f.server.url(), seams);
  self = &tracker;
  tracker.with_state([](TrackerState& s) { return s.client; })->login("anna", "pw");
  tracker.refresh_library();
  ASSERT_TRUE(tracker.ready());
  // tick without a list calls the seam, which signs out mid-detection. The client check after
  // detection then drops what was seen: no session and no start log.
  tracker.tick();
  EXPECT_FALSE(tracker.ready());
  EXPECT_EQ(tracker.with_state([](const TrackerState& s) { return s.active.size(); }), 0u);
  EXPECT_FALSE(logged("gestartet: Hades"));
}

}  // namespace
}  // namespace taldrin
