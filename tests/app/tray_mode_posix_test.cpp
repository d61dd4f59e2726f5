// Tray mode on Linux, where no icon is built: the tracker started as the
// XDG autostart entry starts it keeps running in the background until it is
// interrupted, and a second start ends at once.
#include <gtest/gtest.h>

#include <thread>

#include "common/text.h"
#include "support/tracker_process.h"
#include "support/window_world.h"

namespace taldrin {
namespace {

TEST(LinuxTrayModeTest, KeepsRunningWithoutIconAndAllowsOneTracker) {
  testing::TempDir appdata;
  testing::WindowWorld world;
  world.install_command("google-chrome");
  const std::vector<std::pair<std::string, std::string>> env = {{"PATH", path_to_utf8(world.bin())}};
  testing::TrackerProcess tracker(appdata.path(), {"--silent", "--no-update"}, env);
  ASSERT_TRUE(tracker.wait_for_log("Oberfl\xC3\xA4" "che unter http://127.0.0.1:")) << tracker.log_text();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(tracker.process().running()) << tracker.log_text();
  EXPECT_EQ(tracker.log_text().find("Kein Infobereich-Symbol"), std::string::npos);

  testing::TrackerProcess second(appdata.path(), {"--no-update"}, env);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_NE(second.log_text().find("l\xC3\xA4uft bereits"), std::string::npos) << second.log_text();
  EXPECT_TRUE(tracker.process().running());

  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
}

}  // namespace
}  // namespace taldrin
