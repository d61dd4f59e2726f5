// The Linux build never updates itself: a packaged build started headless
// against a server offering a newer version downloads and swaps nothing.
#include <gtest/gtest.h>

#include "local_server.h"
#include "platform/sha256.h"
#include "support/test_env.h"
#include "support/tracker_process.h"
#include "update/swap_files.h"
#include "update/update_programs.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

constexpr const char* FILE_PATH = "/static/TaldrinTracker-1.10.0.exe";

// The test's own profile is kept apart, while the tracker gets the appdata folder as its APPDATA.
TEST(HeadlessUpdateLinux, NoDownloadNoSwap) {
  testing::ScopedProfile own_profile;
  LocalTaldrinServer server;
  testing::TempDir appdata, program_dir;
  const fs::path exe = testing::installed_tracker(program_dir.path());
  const std::string installed = testing::read_bytes(exe);
  const std::string next = testing::read_bytes(testing::packaged_program("next"));
  // The server offers the next build with its correct digest, so a refusal cannot come from a bad
  // file.
  server.set_static_file(FILE_PATH, next, "application/octet-stream");
  server.set_manifest({{"version", "1.10.0"}, {"file", FILE_PATH}, {"sha256", sha256_hex(next)}});

  // The installed copy is started instead of the program beside the tests, headless and against
  // the local server.
  testing::TrackerProcess tracker(appdata.path(), {"--daemon", "--no-epic", "--server", server.url()}, {}, exe);
  // The checks below run only after this log line, so they see a tracker that is well into its run
  // and not one that is still starting.
  ASSERT_TRUE(tracker.wait_for_log("prüfe die gespeicherte Sitzung"))
      << tracker.log_text();
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
  EXPECT_NE(tracker.log_text().find("Tracker 1.9.0, frozen=True"), std::string::npos) << tracker.log_text();
  // No request for the file shows that nothing was downloaded; the unchanged bytes and the missing
  // swap files show that nothing was swapped.
  EXPECT_TRUE(server.requests_to(FILE_PATH).empty());
  EXPECT_TRUE(testing::read_bytes(exe) == installed);
  const SwapFiles files = swap_files_for(exe);
  EXPECT_FALSE(fs::exists(files.new_exe));
  EXPECT_FALSE(fs::exists(files.old_exe));
  // The log must not mention an update at all.
  EXPECT_EQ(tracker.log_text().find("Update"), std::string::npos) << tracker.log_text();
}

}  // namespace
}  // namespace taldrin
