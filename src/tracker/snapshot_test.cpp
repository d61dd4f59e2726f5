/*
 * Checks the snapshot's exact JSON text, key order included, for an unconfigured tracker and for a
 * signed-in one with a running game, and that an update offer and update state come through. Each
 * test uses a fixture with one installed Hades and a private XDG_CONFIG_HOME. The expected text
 * joins a head of tracker fields to tail_of's members.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "common/update_state.h"
#include "profile/settings.h"
#include "tracker/history.h"
#include "tracker/queue.h"
#include "tracker/tracker.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

using testing::TrackerFixture;

std::string expected(const std::string& head, const std::string& tail) {
  return head + tail;
}

// Every member after "error" that the files and process-wide values give.
std::string tail_of(const TrackerFixture& f, const std::string& notice = "null") {
  // The history revision is read when the expectation is built, so it must not change between
  // snapshot and comparison. The log folder is the profile's logs subfolder, JSON-escaped through
  // json_line.
  return ", \"update\": null, \"update_state\": \"idle\", \"notice\": " + notice +
         ", \"autostart\": false, \"log_dir\": " + json_line(Json(path_to_utf8(f.profile.dir() / "logs"))) +
         ", \"history_revision\": " + std::to_string(history_revision()) + "}";
}

struct SnapshotFixture : TrackerFixture {
  testing::TempDir xdg;
  // Points XDG_CONFIG_HOME at a temporary folder for the fixture's lifetime, so reads under that
  // variable see only this test's files; it is declared after xdg, so the path already exists.
  testing::ScopedEnv xdg_env{"XDG_CONFIG_HOME", path_to_utf8(xdg.path())};
  SnapshotFixture() : TrackerFixture({"Hades"}) {
#ifdef _WIN32
    install("c:\\games\\hades", "Hades", "steam");
#else
    install("/games/hades", "Hades", "steam");
#endif
  }
};

TEST(SnapshotTest, UnconfiguredTracker) {
  SnapshotFixture f;
  auto tracker = Tracker::unconfigured(f.seams());
  EXPECT_EQ(json_line(tracker->snapshot()),
            expected("{\"needs_login\": true, \"version\": \"1.9.0\", \"user\": null, \"server\": \"\", "
                     "\"running\": [], \"pending\": 0, \"library_size\": 0, \"installed\": 0, "
                     "\"installed_reported\": null, \"epic_account\": null, \"epic_exact\": null, "
                     "\"epic_error\": \"\", \"last_sync\": null, \"error\": \"\"",
                     tail_of(f)));
}

TEST(SnapshotTest, ReadyTrackerWithARunningGame) {
  SnapshotFixture f;
  auto tracker = f.ready_tracker();
#ifdef _WIN32
  tracker->tick(std::vector<std::string>{"C:\\Games\\Hades\\Hades.exe"});
#else
  tracker->tick(std::vector<std::string>{"/games/hades/Hades"});
#endif
  EXPECT_EQ(tracker->snapshot()["running"][0]["seconds"], 0);  // opened within the last second
  // The first snapshot reads 0 because less than a second had passed. After 61.9 s more the
  // running entry reads 61, because duration_cast truncates.
  f.clock.advance(61.9);
  // These make installed_reported 1 and pending 1. The empty pending_notice shows that an empty
  // string is passed through as "" and not turned into null.
  tracker->report_installed();
  queue_add(Json{{"title", "Alt"}});
  save_config({{"pending_notice", ""}});
  EXPECT_EQ(json_line(tracker->snapshot()),
            expected("{\"needs_login\": false, \"version\": \"1.9.0\", \"user\": {\"id\": 1, \"username\": "
                     "\"anna\", \"display_name\": \"anna\", \"player_id\": 7}, \"server\": \"" + f.server.url() + "\", "
                     "\"running\": [{\"title\": \"Hades\", \"store\": \"steam\", \"seconds\": 61}], "
                     "\"pending\": 1, \"library_size\": 1, \"installed\": 1, "
                     "\"installed_reported\": 1, \"epic_account\": null, \"epic_exact\": null, "
                     "\"epic_error\": \"\", \"last_sync\": null, \"error\": \"\"",
                     tail_of(f, "\"\"")));
}

TEST(SnapshotTest, UpdateOfferAndStateAppear) {
  SnapshotFixture f;
  auto tracker = Tracker::unconfigured(f.seams());
  set_pending_update(Json{{"version", "2.0.0"}});
  set_update_state("busy");
  const Json s = tracker->snapshot();
  // Reset before the assertions so that a failing expectation leaves no offer or busy state behind
  // for later tests in the same process.
  set_pending_update(nullptr);
  set_update_state("idle");
  EXPECT_EQ(json_line(s["update"]), "{\"version\": \"2.0.0\"}");
  EXPECT_EQ(s["update_state"], "busy");
}

}  // namespace
}  // namespace taldrin
