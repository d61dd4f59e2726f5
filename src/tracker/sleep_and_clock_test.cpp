// Sleep, a suspend that never happened and wall-clock changes, driven by a
// test clock whose wall, steady and awake time move on their own.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "discovery/path_form.h"
#include "profile/log.h"
#include "tracker/checkpoint.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

using testing::TrackerFixture;

#ifdef _WIN32
const std::string kSleepGamesDir = "C:\\Spiele";
#else
const std::string kSleepGamesDir = "/spiele";
#endif

std::string sleep_game_folder(const std::string& name) { return join_path(kSleepGamesDir, name); }
std::string sleep_game_exe(const std::string& name) { return join_path(sleep_game_folder(name), name + ".exe"); }

int sleep_log_count(const std::string& message) {
  int n = 0;
  for (const auto& line : read_log())
    if (line.size() > 21 && line.substr(21) == message) ++n;
  return n;
}

// Seconds between two UTC stamps of the record form.
long long stamp_seconds(const std::string& stamp) {
  std::tm tm{};
  int micros = 0;
  std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
              &tm.tm_min, &tm.tm_sec, &micros);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
#ifdef _WIN32
  return static_cast<long long>(_mkgmtime(&tm)) * 1000000 + micros;
#else
  return static_cast<long long>(timegm(&tm)) * 1000000 + micros;
#endif
}

// Every record keeps "seconds" equal to ended_at minus started_at.
void expect_consistent(const Json& record) {
  const long long micros = stamp_seconds(record["ended_at"]) - stamp_seconds(record["started_at"]);
  EXPECT_EQ(micros / 1000000, record["seconds"].get<long long>()) << json_line(record);
}

struct SleepWorld : TrackerFixture {
  std::unique_ptr<Tracker> tracker;

  SleepWorld() : TrackerFixture({"Hades", "Celeste"}) {
    install(folder_key(sleep_game_folder("Hades")), "Hades", "steam");
    install(folder_key(sleep_game_folder("Celeste")), "Celeste", "epic");
    tracker = ready_tracker();
  }

  void cycle(bool hades, bool celeste = false) {
    std::vector<std::string> procs;
    if (hades) procs.push_back(sleep_game_exe("Hades"));
    if (celeste) procs.push_back(sleep_game_exe("Celeste"));
    tracker->tick(procs);
  }
  // Cycles every 15 s with the game running, `seconds` long.
  void play(int seconds) {
    for (int t = 0; t < seconds; t += 15) {
      clock.advance(15);
      cycle(true);
    }
  }
  std::size_t open_sessions() const {
    return tracker->with_state([](const TrackerState& s) { return s.active.size(); });
  }
};

TEST(SleepTest, AnnouncedSleepEndsTheSessionAndTheWakeUpStartsANewOne) {
  SleepWorld w;
  w.cycle(true);
  w.play(120);
  const std::string before_sleep = utc_stamp(w.clock.now());
  w.tracker->machine_suspending();
  EXPECT_EQ(w.open_sessions(), 0u);
  EXPECT_EQ(sleep_log_count("Ruhezustand: Hades bis hierher gez\xC3\xA4hlt \xE2\x80\x94 2 min"), 1);
  EXPECT_FALSE(std::filesystem::exists(checkpoint_file()));
  // The announcement came a moment before the machine stopped: a cycle then opens nothing.
  w.clock.advance(2);
  w.cycle(true);
  EXPECT_EQ(w.open_sessions(), 0u);
  w.clock.sleep(8 * 3600);
  w.tracker->machine_resumed();
  w.clock.advance(5);
  w.cycle(true);
  const std::string woke = utc_stamp(w.clock.now());
  w.play(90);
  w.cycle(false);

  const Json queue = w.queued();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0]["seconds"], 120);
  EXPECT_EQ(queue[0]["ended_at"], before_sleep);
  EXPECT_EQ(queue[1]["started_at"], woke);
  EXPECT_EQ(queue[1]["seconds"], 90);
  for (const auto& r : queue) expect_consistent(r);
  EXPECT_EQ(sleep_log_count("gestartet: Hades"), 2);
}

// No announcement reached the program: the clocks alone show the sleep, and
// the session ends at the last cycle before it. A pause too short to be
// sleep (a busy machine, a debugger) is not cut.
TEST(SleepTest, UnannouncedSleepIsSeenByTheClocks) {
  struct Case {
    double slept;
    std::size_t records;
  };
  for (const Case c : {Case{30, 1}, Case{31, 2}, Case{3 * 3600, 2}}) {
    SleepWorld w;
    w.cycle(true);
    w.play(60);
    const std::string last_cycle = utc_stamp(w.clock.now());
    w.clock.sleep(c.slept);
    w.clock.advance(15);
    w.cycle(true);
    w.play(60);
    w.cycle(false);
    const Json queue = w.queued();
    ASSERT_EQ(queue.size(), c.records) << c.slept;
    for (const auto& r : queue) expect_consistent(r);
    if (c.records == 2) {
      EXPECT_EQ(queue[0]["ended_at"], last_cycle);
      EXPECT_EQ(queue[0]["seconds"], 60);
      EXPECT_EQ(queue[1]["seconds"], 60);
      EXPECT_EQ(sleep_log_count("Ruhezustand: Hades bis hierher gez\xC3\xA4hlt \xE2\x80\x94 1 min"), 1);
    } else {
      EXPECT_EQ(queue[0]["seconds"], 60 + 30 + 15 + 60);
    }
  }
}

TEST(SleepTest, SuspendThatNeverHappenedCountsAgainAfterFiveMinutes) {
  SleepWorld w;
  w.cycle(true);
  w.play(90);
  w.tracker->machine_suspending();
  int waited = 0;
  while (w.open_sessions() == 0 && waited < 600) {
    w.clock.advance(15);
    waited += 15;
    w.cycle(true);
  }
  EXPECT_EQ(waited, 300);
  EXPECT_EQ(sleep_log_count("Ruhezustand angek\xC3\xBCndigt, aber ausgeblieben \xE2\x80\x94 laufende Spiele "
                            "z\xC3\xA4hlen wieder"),
            1);
  w.play(60);
  w.cycle(false);
  const Json queue = w.queued();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0]["seconds"], 90);
  EXPECT_EQ(queue[1]["seconds"], 60);
}

// A wall-clock change while a game runs neither adds nor removes play time;
// the record ends at the new time and starts "seconds" before it.
TEST(SleepTest, WallClockChangeMovesNoPlayTime) {
  for (double jump : {3600.0, -3600.0, -90.0, 86400.0 * 3}) {
    SleepWorld w;
    w.cycle(true);
    w.play(60);
    w.clock.set_wall_by(jump);
    w.play(60);
    w.cycle(false);
    const Json queue = w.queued();
    ASSERT_EQ(queue.size(), 1u) << jump;
    EXPECT_EQ(queue[0]["seconds"], 120) << jump;
    EXPECT_EQ(queue[0]["ended_at"], utc_stamp(w.clock.now())) << jump;
    expect_consistent(queue[0]);
    EXPECT_EQ(sleep_log_count("beendet: Hades \xE2\x80\x94 2 min"), 1) << jump;
  }
}

}  // namespace
}  // namespace taldrin
