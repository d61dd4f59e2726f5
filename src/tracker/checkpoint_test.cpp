// The checkpoint of running games: written while they run, gone after a clean
// end, and turned into sessions exactly once after a crash.
#include "tracker/checkpoint.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "discovery/path_form.h"
#include "profile/log.h"
#include "tracker/queue.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using testing::TrackerFixture;

#ifdef _WIN32
const std::string kCheckpointGamesDir = "C:\\Spiele";
#else
const std::string kCheckpointGamesDir = "/spiele";
#endif

std::string checkpoint_game_exe(const std::string& name) {
  return join_path(join_path(kCheckpointGamesDir, name), name + ".exe");
}

bool checkpoint_logged(const std::string& message) {
  for (const auto& line : read_log())
    if (line.size() > 21 && line.substr(21) == message) return true;
  return false;
}

Json checkpoint_on_disk() {
  return json_parse(testing::read_bytes(checkpoint_file())).value_or(Json());
}

std::vector<fs::path> broken_checkpoints() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(checkpoint_file().parent_path()))
    if (entry.path().filename().string().rfind("running_sessions.broken-", 0) == 0) out.push_back(entry.path());
  return out;
}

struct TwoGames : TrackerFixture {
  std::unique_ptr<Tracker> tracker;
  const std::vector<std::string> both{checkpoint_game_exe("Hades"), checkpoint_game_exe("Celeste")};

  TwoGames() : TrackerFixture({"Hades", "Celeste"}) {
    install(folder_key(join_path(kCheckpointGamesDir, "Hades")), "Hades", "steam");
    install(folder_key(join_path(kCheckpointGamesDir, "Celeste")), "Celeste", "epic");
    tracker = ready_tracker();
  }
};

TEST(CheckpointTest, TwoGamesKilledMidwayAreTakenOverOnceAtTheirLastWrite) {
  TwoGames w;
  w.tracker->tick(w.both);
  ASSERT_TRUE(fs::exists(checkpoint_file()));
  long long last_written = 0;
  for (int t = 15; t <= 150; t += 15) {
    w.clock.advance(15);
    w.tracker->tick(w.both);
    const Json saved = checkpoint_on_disk();
    ASSERT_EQ(saved.size(), 2u);
    last_written = saved[0]["seconds"].get<long long>();
    // Never more than a minute behind, and not rewritten every cycle.
    EXPECT_LT(t - last_written, 60) << t;
  }
  EXPECT_EQ(last_written, 135);
  // The process dies here: nothing closes the sessions.
  w.tracker.reset();
  ASSERT_EQ(recover_checkpoint(), 2);
  const Json queue = w.queued();
  ASSERT_EQ(queue.size(), 2u);
  for (const auto& record : queue) EXPECT_EQ(record["seconds"], 135);
  // In the order the sessions opened: detection lists titles sorted.
  EXPECT_EQ(queue[0]["title"], "Celeste");
  EXPECT_EQ(queue[1]["title"], "Hades");
  EXPECT_EQ(queue[0]["started_at"], "2024-03-09T18:04:11.250113");
  EXPECT_EQ(queue[0]["ended_at"], "2024-03-09T18:06:26.250113");
  EXPECT_TRUE(checkpoint_logged("nach unerwartetem Ende \xC3\xBC" "bernommen: Celeste \xE2\x80\x94 2 min"));
  EXPECT_FALSE(fs::exists(checkpoint_file()));
  EXPECT_EQ(recover_checkpoint(), 0);
  EXPECT_EQ(w.queued().size(), 2u);
}

// A start that died after queueing part of a checkpoint: the next start
// queues only what is missing.
TEST(CheckpointTest, RecordAlreadyQueuedIsNotQueuedAgain) {
  TwoGames w;
  w.tracker->tick(w.both);
  for (int i = 0; i < 6; ++i) {
    w.clock.advance(15);
    w.tracker->tick(w.both);
  }
  w.tracker.reset();
  const Json saved = checkpoint_on_disk();
  ASSERT_EQ(saved.size(), 2u);
  queue_add(saved[0]);
  EXPECT_EQ(recover_checkpoint(), 1);
  const Json queue = w.queued();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0], saved[0]);
  EXPECT_EQ(queue[1], saved[1]);
}

// Every clean way out closes the sessions and leaves no checkpoint.
TEST(CheckpointTest, CleanEndsLeaveNoCheckpoint) {
  for (const char* how : {"ended", "shutdown", "sign_out", "queue_running", "sleep"}) {
    TwoGames w;
    w.tracker->tick(w.both);
    w.clock.advance(70);
    w.tracker->tick(w.both);
    ASSERT_TRUE(fs::exists(checkpoint_file())) << how;
    const std::string h = how;
    if (h == "ended") w.tracker->tick(std::vector<std::string>{});
    if (h == "shutdown") w.tracker->shutdown();
    if (h == "sign_out") w.tracker->sign_out();
    if (h == "queue_running") w.tracker->queue_running();
    if (h == "sleep") w.tracker->machine_suspending();
    EXPECT_FALSE(fs::exists(checkpoint_file())) << how;
    EXPECT_EQ(recover_checkpoint(), 0) << how;
    const std::size_t kept = h == "shutdown" || h == "sign_out" ? 0u : 2u;  // those two deliver
    EXPECT_EQ(w.queued().size(), kept) << how;
  }
}

// One game ends, the other runs on: the checkpoint holds only the one.
TEST(CheckpointTest, FollowsTheGamesThatStillRun) {
  TwoGames w;
  w.tracker->tick(w.both);
  w.clock.advance(80);
  w.tracker->tick(std::vector<std::string>{checkpoint_game_exe("Celeste")});
  const Json saved = checkpoint_on_disk();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["title"], "Celeste");
  EXPECT_EQ(saved[0]["seconds"], 80);
}

// A sleep nobody announced, noticed only by the next cycle: a checkpoint due
// before that cycle must not count the sleep.
TEST(CheckpointTest, NoCheckpointCountsAnUnnoticedSleep) {
  TwoGames w;
  w.tracker->tick(w.both);
  w.clock.advance(70);
  w.tracker->tick(w.both);
  w.clock.sleep(3600);
  w.tracker->checkpoint_if_due();
  const Json saved = checkpoint_on_disk();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["seconds"], 70);
}

TEST(CheckpointTest, BrokenCheckpointIsSetAsideAndNeverCounted) {
  const char* const contents[] = {
      "nicht json",
      "",
      "{}",
      "[{\"title\": \"Hades\"}]",
      "[{\"title\": \"Hades\", \"store\": \"steam\", \"started_at\": \"a\", \"ended_at\": \"b\", \"seconds\": -5}]",
      "[{\"title\": \"Hades\", \"store\": \"steam\", \"started_at\": \"a\", \"ended_at\": \"b\", \"seconds\": 99.5}]",
  };
  for (const char* content : contents) {
    testing::ScopedProfile profile;
    testing::write_bytes(checkpoint_file(), content);
    EXPECT_EQ(recover_checkpoint(), 0) << content;
    EXPECT_FALSE(fs::exists(checkpoint_file())) << content;
    const auto aside = broken_checkpoints();
    ASSERT_EQ(aside.size(), 1u) << content;
    EXPECT_EQ(testing::read_bytes(aside[0]), content);
    EXPECT_TRUE(checkpoint_logged("Zwischenstand der laufenden Spiele war unlesbar und wurde beiseitegelegt: " +
                                  aside[0].filename().string()));
    EXPECT_TRUE(queue_load().empty()) << content;
  }
}

}  // namespace
}  // namespace taldrin
