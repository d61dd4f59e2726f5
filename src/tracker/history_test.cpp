#include "tracker/history.h"

#include <gtest/gtest.h>

#include <thread>

#include "profile/log.h"
#include "profile/profile_dir.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using testing::PLAYER;
using testing::read_bytes;
using testing::ScopedProfile;
using testing::TrackerFixture;
using testing::write_bytes;

Json history_record(int n) {
  return Json{{"title", "Spiel " + std::to_string(n)}, {"store", "steam"},
              {"started_at", "2024-03-09T18:04:11"}, {"ended_at", "2024-03-09T19:04:" + std::to_string(10 + n % 50)},
              {"seconds", 3600 + n}};
}

std::vector<fs::path> history_files_aside(const fs::path& dir, const std::string& kind) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("session_history." + kind + "-", 0) == 0) out.push_back(e.path());
  return out;
}

struct HistoryFixture : TrackerFixture {
  // Inventory keys are install folders in lower case.
  HistoryFixture() : TrackerFixture({"Hades"}) { install(testing::exe_path("c:\\games\\hades"), "Hades", "steam"); }
  std::vector<std::string> hades() const { return {testing::exe_path("C:\\games\\hades\\Hades.exe")}; }
};

// The page's record follows the queue: a closed session is waiting, a delivery
// in flight that did not carry it leaves it so, as does a failed one; the
// delivery that carries it marks it.
TEST(HistoryTest, MarkedDeliveredOnlyByADeliveryThatCarriedIt) {
  HistoryFixture f;
  auto tracker = f.ready_tracker();
  tracker->tick(f.hades());
  f.clock.advance(100);
  tracker->tick(std::vector<std::string>{});  // "Hades" one: queued
  tracker->tick(f.hades());
  f.clock.advance(120);

  f.server.delay("/api/players/7/sessions", std::chrono::milliseconds(600));
  std::thread delivery([&] { tracker->flush(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tracker->tick(std::vector<std::string>{});  // "Hades" two closes while the first is on its way
  delivery.join();
  f.server.delay("/api/players/7/sessions", std::chrono::milliseconds(0));

  Json kept = history_load();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["seconds"], 100);
  EXPECT_EQ(kept[0]["delivered"], true);
  EXPECT_EQ(kept[1]["seconds"], 120);
  EXPECT_EQ(kept[1]["delivered"], false);
  // The history holds the queued record's members unchanged.
  Json queued = f.queued();
  ASSERT_EQ(queued.size(), 1u);
  Json waiting = kept[1];
  waiting.erase("delivered");
  EXPECT_EQ(waiting, queued[0]);

  f.server.force("/api/players/7/sessions", 503, "<html>weg</html>", "text/html", 1);
  const auto before = history_revision();
  tracker->flush();
  EXPECT_EQ(history_load()[1]["delivered"], false);
  EXPECT_EQ(history_revision(), before);

  tracker->flush();
  kept = history_load();
  EXPECT_EQ(kept[1]["delivered"], true);
  EXPECT_GT(history_revision(), before);

  // The page sees the same, newest first, with exactly the record members and the mark.
  const Json view = tracker->history();
  ASSERT_EQ(view["sessions"].size(), 2u);
  EXPECT_EQ(view["sessions"][0]["seconds"], 120);
  std::vector<std::string> keys;
  for (const auto& [key, value] : view["sessions"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "store", "started_at", "ended_at", "seconds", "delivered"}));
}

// Two equal records (a repaired queue, say) are two sessions: one delivery
// of one of them marks exactly one.
TEST(HistoryTest, EachDeliveredRecordMarksOneSession) {
  ScopedProfile p;
  history_add(history_record(1));
  history_add(history_record(1));
  history_add(history_record(2));
  history_mark_delivered(Json::array({history_record(1), history_record(3)}));
  const Json kept = history_load();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["delivered"], true);
  EXPECT_EQ(kept[1]["delivered"], false);
  EXPECT_EQ(kept[2]["delivered"], false);
}

TEST(HistoryTest, KeepsTheNewestTwoHundredAndShowsFifty) {
  ScopedProfile p;
  for (int i = 0; i < 205; ++i) history_add(history_record(i));
  const Json kept = history_load();
  ASSERT_EQ(kept.size(), HISTORY_KEEP);
  EXPECT_EQ(kept.front()["title"], "Spiel 5");
  EXPECT_EQ(kept.back()["title"], "Spiel 204");
  const Json shown = history_view(system_now())["sessions"];
  ASSERT_EQ(shown.size(), HISTORY_SHOWN);
  EXPECT_EQ(shown.front()["title"], "Spiel 204");
  EXPECT_EQ(shown.back()["title"], "Spiel 155");
}

// A file that cannot be used is moved aside with a log line and the history
// starts afresh; the session being added is not lost from it.
TEST(HistoryTest, BrokenFileIsSetAsideAndStartedAfresh) {
  const std::string contents[] = {"kein json", "[]", "{\"sessions\": {}}", "{\"sessions\": [1]}", "\xEF\xBB\xBF{}"};
  for (const auto& bytes : contents) {
    ScopedProfile p;
    write_bytes(p.dir() / "session_history.json", bytes);
    history_add(history_record(1));
    const Json kept = history_load();
    ASSERT_EQ(kept.size(), 1u) << bytes;
    EXPECT_EQ(kept[0]["title"], "Spiel 1");
    const auto aside = history_files_aside(p.dir(), "broken");
    ASSERT_EQ(aside.size(), 1u) << bytes;
    EXPECT_EQ(read_bytes(aside[0]), bytes);
    EXPECT_NE(read_log().back().find("Verlauf war unlesbar und wurde beiseitegelegt"), std::string::npos);
  }
}

// Something in the history file's place that cannot be read (here a folder)
// is moved aside like a broken file, and neither the queue nor the delivery
// waits for it.
TEST(HistoryTest, UnreadableHistoryHoldsUpNeitherQueueNorDelivery) {
  HistoryFixture f;
  testing::write_bytes(f.profile.dir() / "session_history.json" / "inside.txt", "keep");
  auto tracker = f.ready_tracker();
  tracker->tick(f.hades());
  f.clock.advance(90);
  tracker->tick(std::vector<std::string>{});
  EXPECT_EQ(f.queued().size(), 1u);
  tracker->flush();
  EXPECT_EQ(f.queued().size(), 0u);
  EXPECT_EQ(f.server.player_data(PLAYER)["sessions"].size(), 1u);
  const auto aside = history_files_aside(f.profile.dir(), "broken");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_bytes(aside[0] / "inside.txt"), "keep");
  const Json shown = tracker->history()["sessions"];
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["delivered"], true);
}

// Sign-out keeps the history; a sign-in of the same player keeps adding to
// it, one of another player starts an empty one and keeps the old file aside.
TEST(HistoryTest, BelongsToOnePlayer) {
  HistoryFixture f;
  f.server.add_user("bert", "pw2", 8);
  f.server.add_player(8, "Bert", {});
  f.server.set_library(8, {{"Hades", "hades"}});
  auto tracker = f.ready_tracker();
  tracker->tick(f.hades());
  f.clock.advance(90);
  tracker->tick(std::vector<std::string>{});
  tracker->sign_out();
  ASSERT_EQ(history_load().size(), 1u);

  tracker->sign_in(f.server.url(), "anna", "pw");
  EXPECT_EQ(history_load().size(), 1u);
  EXPECT_TRUE(history_files_aside(f.profile.dir(), "previous").empty());

  tracker->sign_out();
  tracker->sign_in(f.server.url(), "bert", "pw2");
  EXPECT_TRUE(history_load().empty());
  const auto aside = history_files_aside(f.profile.dir(), "previous");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(read_bytes(aside[0]).find("\"player_id\": 7"), std::string::npos);
  tracker->tick(f.hades());
  f.clock.advance(90);
  tracker->tick(std::vector<std::string>{});
  EXPECT_EQ(history_load().size(), 1u);
}

}  // namespace
}  // namespace taldrin
