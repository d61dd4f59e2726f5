/*
 * Tests the browser search and the app-mode start inside a WindowWorld, which supplies a PATH
 * folder, program folders, a local app data folder and a profile directory, and reports the runs
 * it sees and the log messages. Each search case puts program files at short-named places and
 * checks which one _browser_exe returns. The start tests check the exact argument list, the
 * default size, and the false results for a missing browser and for a file that can't be started.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "support/window_world.h"
#include "window/window.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::WindowWorld;

constexpr auto BROWSER_WAIT = std::chrono::seconds(30);
constexpr const char* URL = "http://127.0.0.1:8765/";

fs::path edge_in(const fs::path& folder) {
  return folder / "Microsoft" / "Edge" / "Application" / "msedge.exe";
}
fs::path chrome_in(const fs::path& folder) {
  return folder / "Google" / "Chrome" / "Application" / "chrome.exe";
}

// Where a browser may lie, by short name: "path:NAME" on the PATH, or one of
// the four install places.
fs::path place(const WindowWorld& world, const std::string& key) {
  // "path:NAME" maps to program_file_name(NAME) inside world.bin(); the other four keys name the
  // install places _browser_exe tries.
  if (key.rfind("path:", 0) == 0) return world.bin() / testing::program_file_name(key.substr(5));
  if (key == "x86:edge") return edge_in(world.programs_x86());
  if (key == "pf:edge") return edge_in(world.programs());
  if (key == "pf:chrome") return chrome_in(world.programs());
  if (key == "local:chrome") return chrome_in(world.local());
  ADD_FAILURE() << "unknown place " << key;
  return {};
}

struct SearchCase {
  std::vector<std::string> present;
  std::string expected;  // "" for none
};

TEST(BrowserExe, TakesThePathFirstThenTheInstallFoldersInOrder) {
  // The first case needs msedge tried before chrome on the PATH, and the second shows that any
  // PATH hit beats the install folders; on other systems chromium comes before google-chrome,
  // which comes before microsoft-edge.
  const std::vector<SearchCase> cases = {
      {{"path:chrome", "path:msedge", "x86:edge", "pf:edge", "local:chrome"}, "path:msedge"},
      {{"path:chrome", "x86:edge", "pf:edge"}, "path:chrome"},
      {{"x86:edge", "pf:edge", "pf:chrome", "local:chrome"}, "x86:edge"},
      {{"pf:edge", "pf:chrome", "local:chrome"}, "pf:edge"},
      {{"pf:chrome", "local:chrome"}, "pf:chrome"},
      {{"local:chrome"}, "local:chrome"},
      {{}, ""},
#ifndef _WIN32
      {{"path:microsoft-edge", "path:google-chrome", "path:chromium", "pf:edge"}, "path:chromium"},
      {{"path:microsoft-edge", "path:google-chrome"}, "path:google-chrome"},
      {{"path:microsoft-edge", "local:chrome"}, "path:microsoft-edge"},
#endif
  };
  for (const auto& c : cases) {
    // Each case gets a fresh world, so files placed for one case aren't seen by the next.
    WindowWorld world;
    for (const auto& key : c.present) WindowWorld::install_stand_in(place(world, key));
    auto found = _browser_exe();
    if (c.expected.empty()) {
      EXPECT_EQ(found, std::nullopt) << ::testing::PrintToString(c.present);
    } else {
      EXPECT_EQ(found, place(world, c.expected)) << ::testing::PrintToString(c.present);
    }
  }
}

TEST(BrowserExe, AFolderWhereTheProgramShouldBeCountsAsAbsent) {
  WindowWorld world;
  // The x86 browser path is made a directory, so it exists but isn't a regular file, and the
  // search moves on to the file under programs().
  fs::create_directories(edge_in(world.programs_x86()));
  WindowWorld::install_stand_in(chrome_in(world.programs()));
  EXPECT_EQ(_browser_exe(), chrome_in(world.programs()));
}

TEST(BrowserExe, LocalAppDataIsTriedOnlyWhenSet) {
  WindowWorld world;
  WindowWorld::install_stand_in(chrome_in(world.local()));
  // With LOCALAPPDATA unset, the local place isn't even built, so the file there goes unfound.
  testing::ScopedEnv unset("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(_browser_exe(), std::nullopt);
}

TEST(OpenAppWindow, PassesExactlyTheFiveArgumentsWithTheSizeUnchanged) {
  for (const std::string size : {"560,760", "520,800"}) {
    WindowWorld world;
    world.install_command("msedge");
    ASSERT_TRUE(open_app_window(URL, "Taldrin-Tracker", size));
    // The run is waited for because it may be recorded only after open_app_window has returned.
    ASSERT_TRUE(testing::wait_until([&] { return world.runs().size() == 1; }));
    // The three-argument call takes profile().window_profile, which here is the world's
    // profile_dir() / "fenster".
    const std::vector<std::string> expected = {
        std::string("--app=") + URL, "--window-size=" + size,
        "--user-data-dir=" + path_to_utf8(world.profile_dir() / "fenster"), "--no-first-run",
        "--no-default-browser-check"};
    EXPECT_EQ(world.runs()[0].args, expected);
    EXPECT_EQ(WindowWorld::log_messages(),
              std::vector<std::string>{"Fenster über " + testing::program_file_name("msedge") +
                                       " im App-Modus geöffnet"});
  }
}

TEST(OpenAppWindow, UsesTheDefaultSize) {
  WindowWorld world;
  world.install_command("chrome");
  ASSERT_TRUE(open_app_window(URL, "egal"));
  ASSERT_TRUE(testing::wait_until([&] { return world.runs().size() == 1; }));
  EXPECT_EQ(world.runs()[0].args.at(1), "--window-size=560,760");
}

TEST(OpenAppWindow, WithoutBrowserReturnsFalseAndLogsNothing) {
  WindowWorld world;
  EXPECT_FALSE(open_app_window(URL, "Taldrin-Tracker"));
  EXPECT_TRUE(WindowWorld::log_messages().empty());
}

TEST(OpenAppWindow, AFailedStartIsLoggedAndReturnsFalse) {
  WindowWorld world;
  const fs::path broken = edge_in(world.programs());
  // A plain text file made executable is a regular file, so it is chosen, but starting it throws
  // and the failure is logged.
  testing::write_bytes(broken, "kein Programm");
  fs::permissions(broken, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_FALSE(open_app_window(URL, "Taldrin-Tracker"));
  auto messages = WindowWorld::log_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("App-Modus fehlgeschlagen: Programm konnte nicht gestartet werden", 0), 0u)
      << messages[0];
}

}  // namespace
}  // namespace taldrin
