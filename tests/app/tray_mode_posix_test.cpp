// Tray mode on Linux without a notification area (no session bus): the
// tracker started as the XDG autostart entry starts it says so in its log,
// keeps running in the background until it is interrupted, and a second
// start ends at once.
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
  const std::vector<std::pair<std::string, std::string>> env = {
      {"PATH", path_to_utf8(world.bin())},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path_to_utf8(appdata.path() / "no-bus")}};
  testing::TrackerProcess tracker(appdata.path(), {"--silent", "--no-update"}, env);
  ASSERT_TRUE(tracker.wait_for_log("Oberfl\xC3\xA4" "che unter http://127.0.0.1:")) << tracker.log_text();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(tracker.process().running()) << tracker.log_text();
  EXPECT_NE(tracker.log_text().find("Kein Infobereich-Symbol verf\xC3\xBCgbar (Sitzungsbus nicht erreichbar"),
            std::string::npos)
      << tracker.log_text();

  testing::TrackerProcess second(appdata.path(), {"--no-update"}, env);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_NE(second.log_text().find("l\xC3\xA4uft bereits"), std::string::npos) << second.log_text();
  EXPECT_TRUE(tracker.process().running());

  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
}

}  // namespace
}  // namespace taldrin
