// A real process started from a game's install folder in a Steam library is
// listed by running_executables and detected as that game.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "common/text.h"
#include "discovery/detect_running.h"
#include "discovery/installed_games.h"
#include "platform/process_list.h"
#include "support/test_env.h"

extern char** environ;

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// A child process running `exe`, ended when the scope ends.
class Child {
 public:
  explicit Child(const fs::path& exe) {
    std::string path = exe.string();
    char* argv[] = {path.data(), const_cast<char*>("300"), nullptr};
    started_ = posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) == 0;
  }
  ~Child() {
    if (!started_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return started_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
};

// Waits until the child has replaced its image (exec is not instant).
bool listed_soon(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    auto paths = running_executables();
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) return true;
    usleep(10000);
  }
  return false;
}

TEST(RunningGame, StartedFromASteamLibraryIsDetected) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  testing::TempDir temp;
  fs::path root = temp.path() / "Steam";
  fs::path steamapps = root / "steamapps";
  fs::create_directories(steamapps);
  fs::copy_file(testing::real_fixtures_dir() / "steam" / "appmanifest_4000.acf", steamapps / "appmanifest_4000.acf");
  fs::path exe = steamapps / "common" / "GarrysMod" / "bin" / "gmod";
  fs::create_directories(exe.parent_path());
  fs::copy_file("/bin/sleep", exe);

  GameInventory games = _installed_games_from(root, temp.path() / "NoEpic", {});
  ASSERT_EQ(games.size(), 1u);

  Child game(exe);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(listed_soon(path_to_utf8(exe)));
  std::vector<InstalledGame> expected{{"Garry's Mod", "steam"}};
  EXPECT_EQ(detect_running(games, {"garrys mod"}), expected);
  EXPECT_TRUE(detect_running(games, {"another game"}).empty());
}

}  // namespace
}  // namespace taldrin
