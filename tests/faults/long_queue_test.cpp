// Months offline: a queue file of many thousands of sessions is delivered by
// the tracker program at its next start, in full and only once, and the
// program's memory stays small (its peak is printed on Linux).
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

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
constexpr int RECORDS = 20000;  // about ten sessions a day for half a year
#ifndef _WIN32
constexpr long MEMORY_LIMIT_KB = 1024 * 1024;  // generous: the build carries AddressSanitizer
#endif

Json long_queue() {
  Json records = Json::array();
  for (int n = 0; n < RECORDS; ++n) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-%02d-%02dT%02d:%02d:00", 1 + n / 3600 % 12, 1 + n / 120 % 28,
                  n / 5 % 24, n % 60);
    records.push_back({{"title", "Spiel " + std::to_string(n % 300)}, {"store", n % 3 ? "steam" : "epic"},
                       {"started_at", stamp}, {"ended_at", stamp}, {"seconds", 60 + n}});
  }
  return records;
}

#ifndef _WIN32
// The peak resident memory of a process in kB (VmHWM), 0 when unknown.
long peak_memory_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}
#endif

TEST(LongQueue, MonthsOfflineAreDeliveredInFull) {
  LocalTaldrinServer server;
  server.add_player(PLAYER, "Anna", {});
  server.set_library(PLAYER, {{"Hades", normalize("Hades")}});
  server.add_user("anna", "pw", PLAYER);
  testing::TempDir appdata, programdata;
  const fs::path queue_file = appdata.path() / "Taldrin" / "pending_sessions.json";
  const Json records = long_queue();
  testing::write_bytes(queue_file, json_indented(records));

  testing::TrackerProcess tracker(
      appdata.path(), {"--daemon", "--no-update", "--no-epic", "--server", server.url(), "--user", "anna", "--password", "pw"},
      {{"PROGRAMDATA", path_to_utf8(programdata.path())}});
  ASSERT_TRUE(testing::wait_until(
      [&] { return server.player_data(PLAYER)["sessions"].size() >= records.size(); }, 180s))
      << tracker.log_text();
  ASSERT_TRUE(testing::wait_until([&] { return testing::read_bytes(queue_file) == "[]"; }, 60s))
      << tracker.log_text();
#ifndef _WIN32
  const long peak = peak_memory_kb(tracker.process().pid());
  std::cout << "queue of " << RECORDS << " sessions (" << json_indented(records).size() / 1024
            << " KiB) delivered; tracker peak memory " << peak / 1024 << " MiB\n";
  RecordProperty("peak_memory_kb", static_cast<int>(peak));
  EXPECT_LT(peak, MEMORY_LIMIT_KB);
#endif
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
  EXPECT_EQ(server.player_data(PLAYER)["sessions"], records);
  EXPECT_EQ(server.requests_to("/api/players/7/sessions").size(), 1u);
}

}  // namespace
}  // namespace taldrin
