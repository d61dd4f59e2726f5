// The program from the outside: start line, headless idling, interrupt and
// the exit statuses of the top-level handler.
#include <gtest/gtest.h>

#include "common/text.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/window_world.h"
#include "support/tracker_process.h"

namespace taldrin {
namespace {

using testing::TempDir;
using testing::TrackerProcess;
using testing::write_bytes;

const std::string kStart = "\xE2\x80\x94 Start \xE2\x80\x94 Tracker 1.9.0, frozen=False, Argumente: ";

TEST(EntryTest, HeadlessWritesTheStartLineAndEndsOnInterrupt) {
  TempDir appdata;
  TrackerProcess tracker(appdata.path(), {"--daemon"});
  ASSERT_TRUE(tracker.wait_for_log(kStart + "--daemon")) << tracker.log_text();
  EXPECT_EQ(tracker.interrupt_and_wait(), 0);
  // Echoed to the attached output too, and the profile was made first.
  EXPECT_NE(tracker.console_text().find(kStart + "--daemon"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(appdata.path() / "Taldrin"));
}

TEST(EntryTest, BlankServerAddressEndsWithStatusOne) {
  for (const std::string address : {"   ", " // ", " / / "}) {
    TempDir appdata;
    write_bytes(appdata.path() / "Taldrin" / "config.json", "{\"server\": \"" + address + "\"}");
    TrackerProcess tracker(appdata.path(), {"--daemon"});
    EXPECT_EQ(tracker.wait(), 1);
    EXPECT_NE(tracker.log_text().find("  Fehler: Bitte die Adresse der Taldrin-Instanz eintragen."),
              std::string::npos)
        << tracker.log_text();
  }
}

TEST(EntryTest, RefusedCommandLineSignInEndsWithStatusOneAndNoPassword) {
  TempDir appdata;
  // Nothing listens on port 9 of this machine.
  TrackerProcess tracker(appdata.path(), {"--daemon", "--no-update", "--server", "http://127.0.0.1:9",
                                          "--user", "anna", "--password", "geheim-123"});
  EXPECT_EQ(tracker.wait(), 1);
  const std::string log = tracker.log_text();
  EXPECT_NE(log.find(kStart + "--daemon --no-update --server http://127.0.0.1:9 --user anna --password ***"),
            std::string::npos) << log;
  EXPECT_NE(log.find("Fehler: Server nicht erreichbar"), std::string::npos) << log;
  EXPECT_EQ(log.find("geheim-123"), std::string::npos);
  EXPECT_EQ(tracker.console_text().find("geheim-123"), std::string::npos);
}

TEST(EntryTest, WindowRoleWritesNoStartLine) {
  TempDir appdata;
  // A stand-in browser on the PATH takes the page in app mode.
  testing::WindowWorld world;
  world.install_command("msedge");
  TrackerProcess tracker(appdata.path(), {"--window", "http://127.0.0.1:9/", "--daemon"},
                         {{"PATH", path_to_utf8(world.bin())}});
  EXPECT_EQ(tracker.wait(), 0);
  const std::string log = tracker.log_text();
  EXPECT_EQ(log.find("Start"), std::string::npos) << log;
  EXPECT_NE(log.find("im App-Modus ge\xC3\xB6" "ffnet"), std::string::npos) << log;
  // The first start is the embedded window's, which the stand-in leaves at once.
  ASSERT_TRUE(testing::wait_until([&] { return world.runs().size() == 2; }));
  EXPECT_EQ(world.runs()[0].args[0], "--remote-debugging-pipe");
  EXPECT_EQ(world.runs()[1].args[0], "--app=http://127.0.0.1:9/");
}

}  // namespace
}  // namespace taldrin
