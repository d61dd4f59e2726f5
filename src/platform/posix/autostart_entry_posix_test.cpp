// The XDG autostart file: written with the quoted program path, removed when
// it is the program's own, switched off with Hidden=true when it is not, and
// a system-wide entry masked for this user.
#include "platform/autostart_entry.h"

#include <gtest/gtest.h>

#include "platform/desktop_entry.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, with HOME, XDG_CONFIG_HOME and XDG_CONFIG_DIRS pointing
// into it, so the real configuration is never read or written.
class XdgAutostart : public ::testing::Test {
 protected:
  fs::path user_file() const { return temp_.path() / "config/autostart/taldrin-tracker.desktop"; }
  fs::path system_file() const { return temp_.path() / "etc/xdg/autostart/taldrin-tracker.desktop"; }
  testing::TempDir temp_;
  testing::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
  testing::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
  // The first config folder does not exist, so the lookup must pass over it and go on to etc/xdg.
  testing::ScopedEnv dirs_{"XDG_CONFIG_DIRS", (temp_.path() / "none").string() + ":" + (temp_.path() / "etc/xdg").string()};
};

TEST_F(XdgAutostart, OwnEntryIsWrittenAndRemoved) {
  EXPECT_FALSE(autostart_entry_exists());
  write_autostart_entry("/home/deck/Meine Spiele/taldrin-tracker", "--silent");
  EXPECT_TRUE(autostart_entry_exists());
  const std::string text = testing::read_bytes(user_file());
  // The path with a space comes back in quotes, followed by the option, with the string escapes
  // undone.
  EXPECT_EQ(desktop_entry_value(text, "Exec"), "\"/home/deck/Meine Spiele/taldrin-tracker\" --silent");
  EXPECT_EQ(desktop_entry_value(text, "Type"), "Application");
  remove_autostart_entry();
  EXPECT_FALSE(fs::exists(user_file()));
  EXPECT_FALSE(autostart_entry_exists());
  remove_autostart_entry();  // a missing entry counts as removed
  EXPECT_FALSE(fs::exists(user_file()));
}

TEST_F(XdgAutostart, ForeignFileIsSwitchedOffNotDeleted) {
  const std::string foreign = "[Desktop Entry]\nType=Application\nName=Mein Tracker\nExec=/usr/bin/taldrin-tracker\n";
  // This file lacks the X-Taldrin-Tracker marker, so removal must keep it and only add
  // Hidden=true.
  testing::write_bytes(user_file(), foreign);
  EXPECT_TRUE(autostart_entry_exists());
  remove_autostart_entry();
  const std::string text = testing::read_bytes(user_file());
  EXPECT_EQ(desktop_entry_value(text, "Hidden"), "true");
  EXPECT_EQ(desktop_entry_value(text, "Name"), "Mein Tracker");
  EXPECT_FALSE(autostart_entry_exists());
  // Switching on again replaces it with the program's own entry.
  write_autostart_entry("/opt/t", "--silent");
  EXPECT_TRUE(autostart_entry_exists());
  // The written entry replaces the foreign file entirely, so no Hidden key is left.
  EXPECT_EQ(desktop_entry_value(testing::read_bytes(user_file()), "Hidden"), std::nullopt);
}

TEST_F(XdgAutostart, SystemEntryIsMaskedForThisUser) {
  // Only the system file exists; removal must write a user file that masks it and leave the system
  // file in place.
  testing::write_bytes(system_file(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/taldrin-tracker --silent\n");
  EXPECT_TRUE(autostart_entry_exists());
  remove_autostart_entry();
  EXPECT_FALSE(autostart_entry_exists());
  EXPECT_EQ(desktop_entry_value(testing::read_bytes(user_file()), "Hidden"), "true");
  EXPECT_TRUE(fs::exists(system_file()));
  write_autostart_entry("/opt/t", "--silent");
  EXPECT_TRUE(autostart_entry_exists());
  // Removing the program's own file leaves the system entry in force, so a masking user file is
  // written again.
  remove_autostart_entry();
  EXPECT_FALSE(autostart_entry_exists());
  // GNOME's own switch counts as off, too.
  testing::write_bytes(user_file(), "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_FALSE(autostart_entry_exists());
}

TEST_F(XdgAutostart, UnwritableFolderThrowsWithTheReason) {
  // A plain file where the autostart folder belongs makes creating the folder fail, which must
  // surface as std::runtime_error.
  testing::write_bytes(temp_.path() / "config/autostart", "a file where the folder belongs");
  EXPECT_THROW(write_autostart_entry("/opt/t", "--silent"), std::runtime_error);
  EXPECT_FALSE(autostart_entry_exists());
}

}  // namespace
}  // namespace taldrin
