// The tracker program killed hard (SIGKILL on Linux, TerminateProcess on
// Windows) at random moments while sessions wait in its queue and a delivery
// may be under way, twenty times in a row and restarted each time. Every
// session reaches the server; a duplicate only comes from a delivery the
// server took just before a kill, and those are counted.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/normalize.h"
#include "local_server.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::PLAYER;
constexpr int KILLS = 20;
constexpr int SESSIONS_PER_ROUND = 3;
const std::string SESSIONS_PATH = "/api/players/7/sessions";
const char* const KILL_PASSWORD = "Pw-kill-test-9";

// A finished session as the tracker queues it; `n` makes it unique.
Json session_record(int n) {
  int minute = n % 60, hour = (n / 60) % 24, day = 1 + n / 1440;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2026-03-%02dT%02d:%02d:00", day, hour, minute);
  return {{"title", "Hades"}, {"store", "steam"}, {"started_at", stamp},
          {"ended_at", stamp}, {"seconds", 600 + n}};
}

class HardKill : public ::testing::Test {
 protected:
  void SetUp() override {
    server.add_player(PLAYER, "Anna", {});
    server.set_library(PLAYER, {{"Hades", normalize("Hades")}});
    server.add_user("anna", KILL_PASSWORD, PLAYER);
  }

  fs::path queue_file() const { return appdata.path() / "Taldrin" / "pending_sessions.json"; }

  // The queue as the killed tracker left it: it must always be readable.
  Json queue() const {
    std::string bytes = testing::read_bytes(queue_file());
    if (bytes.empty()) return Json::array();
    auto parsed = json_parse(bytes);
    EXPECT_TRUE(parsed && parsed->is_array()) << bytes;
    return parsed && parsed->is_array() ? *parsed : Json::array();
  }

  testing::TrackerProcess start() {
    return testing::TrackerProcess(
        appdata.path(),
        {"--daemon", "--no-update", "--no-epic", "--server", server.url(), "--user", "anna", "--password", KILL_PASSWORD},
        {{"PROGRAMDATA", path_to_utf8(programdata.path())}});
  }

  LocalTaldrinServer server;
  testing::TempDir appdata, programdata;
};

TEST_F(HardKill, TwentyKillsLoseNoSession) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::uniform_int_distribution<int> kill_after_ms(0, 3000), answer_delay_ms(0, 400);

  int made = 0;
  std::size_t taken_before_kill = 0;  // records the server took in rounds that ended in a kill
  for (int round = 0; round < KILLS; ++round) {
    // Sessions that closed meanwhile join the queue the last run left.
    Json records = queue();
    for (int i = 0; i < SESSIONS_PER_ROUND; ++i) records.push_back(session_record(made++));
    testing::write_bytes(queue_file(), json_indented(records));
    server.delay(SESSIONS_PATH, std::chrono::milliseconds(answer_delay_ms(random)));

    const std::size_t before = server.player_data(PLAYER)["sessions"].size();
    auto tracker = start();
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms(random)));
    tracker.process().terminate();
    ASSERT_TRUE(tracker.process().wait_for(10s)) << "round " << round;
    taken_before_kill += server.player_data(PLAYER)["sessions"].size() - before;
  }

  server.delay(SESSIONS_PATH, 0ms);
  // The queue may be empty already: wait for this run's sign-in, so the
  // interrupt below meets a tracker that listens for it.
  auto sign_ins = [&] {
    const std::string log = testing::TrackerProcess::read_log_text(appdata.path());
    std::size_t n = 0;
    for (auto at = log.find("angemeldet als"); at != std::string::npos; at = log.find("angemeldet als", at + 1)) ++n;
    return n;
  };
  const std::size_t signed_in_before = sign_ins();
  auto tracker = start();
  ASSERT_TRUE(testing::wait_until([&] { return sign_ins() > signed_in_before; }, 120s)) << tracker.log_text();
  ASSERT_TRUE(testing::wait_until([&] { return queue().empty() && fs::exists(queue_file()); }, 120s))
      << tracker.log_text();
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
  EXPECT_NE(tracker.log_text().find("\xC3\xBC" "bertragen: "), std::string::npos) << tracker.log_text();

  std::map<std::string, int> seen;
  const Json delivered = server.player_data(PLAYER)["sessions"];
  for (const auto& record : delivered) ++seen[json_line(record)];
  int duplicates = 0;
  for (int n = 0; n < made; ++n) {
    auto it = seen.find(json_line(session_record(n)));
    ASSERT_NE(it, seen.end()) << "lost: " << json_line(session_record(n));
    duplicates += it->second - 1;
    seen.erase(it);
  }
  EXPECT_TRUE(seen.empty()) << "records nobody queued reached the server";
  // A record arrives twice only when a killed run had delivered it already.
  EXPECT_LE(static_cast<std::size_t>(duplicates), taken_before_kill);
  std::cout << "hard kills: " << KILLS << ", sessions: " << made << ", duplicates: " << duplicates
            << ", taken by the server in killed runs: " << taken_before_kill << "\n";
  RecordProperty("duplicates", duplicates);
}

}  // namespace
}  // namespace taldrin
