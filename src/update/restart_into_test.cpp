/*
 * Tests restart_into, restart_arguments and wait_for_replaced_process with the program from
 * testing::stand_in_exe(), which is steered through TALDRIN_STAND_IN_* variables. Each test checks
 * the returned value, the recorded runs, the three swap files, the pending notice and the log.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/env.h"
#include "platform/process.h"
#include "profile/log.h"
#include "support/epic_env.h"
#include "profile/settings.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "update/restart_handover.h"
#include "update/self_update.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_bytes;
using testing::write_bytes;

using Args = std::vector<std::string>;

TEST(RestartArguments, WithoutUpdateOptions) {
  // The match is exact and case-sensitive. Every repeat of either option is dropped, while
  // "--auto-update=1" and "--No-Update" pass on. argv[0] always goes, so {"prog"} gives no
  // arguments.
  const std::pair<Args, Args> cases[] = {
      {{"C:/T/TaldrinTracker.exe", "--silent", "--auto-update", "--server", "https://t.example"},
       {"--silent", "--server", "https://t.example"}},
      {{"prog", "--no-update", "--daemon", "--no-update", "--user", "--auto-update"}, {"--daemon", "--user"}},
      {{"prog"}, {}},
      {{"prog", "--auto-update=1", "--No-Update"}, {"--auto-update=1", "--No-Update"}},
  };
  for (const auto& [argv, args] : cases) EXPECT_EQ(restart_arguments(argv), args) << argv.size();
}

// A swapped program folder: the stand-in program as the new build under the
// program's name, the previous build as .old.exe.
class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's name takes the test program's own extension, so the copied file can be started
    // on each platform.
    files = swap_files_for(dir.path() / ("TaldrinTracker" + testing::stand_in_exe().extension().string()));
    fs::copy_file(testing::stand_in_exe(), files.exe);
    write_bytes(files.old_exe, "previous build");
    save_config({{"pending_notice", Json{{"version", "1.10.0"}, {"notes", Json::array()}, {"from", "1.9.0"}}}});
  }

  std::string path() const { return path_to_utf8(files.exe); }

  testing::ScopedProfile profile;
  testing::TempDir dir;
  SwapFiles files;
  // Declared after dir, whose path it reads; members are built in declaration order.
  testing::ScopedEnv record{"TALDRIN_STAND_IN_OUT", path_to_utf8(dir.path() / "runs.txt")};
};

TEST_F(RestartTest, StartsTheNewBuildWithTheArgumentsPassedOn) {
  ASSERT_TRUE(restart_into(path(), {"old.exe", "--silent", "--auto-update", "--server", "https://t.example"}))
      << testing::whole_log();
  // The started process records its run on its own schedule, so the file is polled rather than
  // read at once.
  ASSERT_TRUE(testing::wait_until([&] { return !testing::read_stand_in_runs(dir.path() / "runs.txt").empty(); }));
  const auto runs = testing::read_stand_in_runs(dir.path() / "runs.txt");
  // "old.exe" as argv[0] and "--auto-update" are gone.
  EXPECT_EQ(runs[0].args, (Args{"--silent", "--server", "https://t.example"}));
  // On success the previous build stays as .old.exe.
  EXPECT_EQ(read_bytes(files.old_exe), "previous build");
}

// A new build that dies at once, or cannot be started at all: the previous
// build is back under the program's name, the notice withdrawn, and the
// caller runs on.
TEST_F(RestartTest, NewBuildThatCannotRunIsSwappedBack) {
  const std::string new_build = read_bytes(files.exe);
  {
    // Scoped so that the later restart in this test does not inherit exit status 3.
    testing::ScopedEnv exit_code("TALDRIN_STAND_IN_EXIT", "3");
    EXPECT_FALSE(restart_into(path(), {"old.exe", "--daemon"}));
  }
  // swap_back reverses the swap: the previous build is under the program's name, the new one is at
  // .new.exe, and no .old.exe is left.
  EXPECT_EQ(read_bytes(files.exe), "previous build");
  EXPECT_EQ(read_bytes(files.new_exe), new_build);
  EXPECT_FALSE(fs::exists(files.old_exe));
  // The notice is overwritten with an empty string, not removed.
  EXPECT_EQ(load_config()["pending_notice"], "");
  EXPECT_NE(testing::whole_log().find("Neustart fehlgeschlagen: "), std::string::npos) << testing::whole_log();
  EXPECT_NE(testing::whole_log().find("die bisherige Fassung läuft weiter"), std::string::npos) << testing::whole_log();

  // Not a program at all.
  fs::remove(files.new_exe);
  // Rebuilds the swapped state, but puts bytes no system runs under the program's name, so the new
  // build cannot even start.
  fs::rename(files.exe, files.old_exe);
  write_bytes(files.exe, "not a program");
  EXPECT_FALSE(restart_into(path(), {"old.exe"}));
  EXPECT_EQ(read_bytes(files.exe), "previous build");
}

TEST(RestartHandover, WaitsForTheReplacedProcessAndForgetsItsNumber) {
  testing::TempDir dir;
  const fs::path release = dir.path() / "release";
  ChildOptions options;
  options.extra_env = {{"TALDRIN_STAND_IN_MODE", "wait"}, {"TALDRIN_STAND_IN_RELEASE", path_to_utf8(release)}};
  ChildProcess old_tracker(testing::stand_in_exe(), {}, options);
  testing::ScopedEnv env(std::string(REPLACES_PID_ENV), std::to_string(old_tracker.pid()));

  // Still running after the limit: the wait gives up.
  wait_for_replaced_process(200ms);
  EXPECT_TRUE(old_tracker.running());
  EXPECT_FALSE(get_env(std::string(REPLACES_PID_ENV)));

  // Set again, since the first call cleared it.
  set_env(std::string(REPLACES_PID_ENV), std::to_string(old_tracker.pid()));
  // The release file appears after about 300 ms and ends the waiting process long before the 60 s
  // limit.
  std::thread ender([&] {
    std::this_thread::sleep_for(300ms);
    write_bytes(release, "");
  });
  wait_for_replaced_process(60s);
  ender.join();
  EXPECT_FALSE(testing::process_alive(old_tracker.pid()));
  old_tracker.wait_for(10s);
}

TEST(RestartHandover, NothingToWaitForInAnOrdinaryStart) {
  testing::ScopedEnv env(std::string(REPLACES_PID_ENV), std::nullopt);
  wait_for_replaced_process(60s);
  // A value that is not a number is still removed, and no 60 s wait happens.
  set_env(std::string(REPLACES_PID_ENV), "kein-prozess");
  wait_for_replaced_process(60s);
  EXPECT_FALSE(get_env(std::string(REPLACES_PID_ENV)));
}

}  // namespace
}  // namespace taldrin
