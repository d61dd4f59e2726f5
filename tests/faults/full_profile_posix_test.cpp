// A full disk or a read-only profile folder while sessions close: a small
// tmpfs is mounted over the profile folder (root only; skipped otherwise),
// with the log folder on a writable folder so the log can say what failed.
// The closed sessions wait in memory, the log says so in German, and every
// session reaches the server.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "profile/log.h"
#include "tracker/queue.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {

namespace fs = std::filesystem;
using testing::PLAYER;
using testing::TrackerFixture;

constexpr const char* TMPFS_OPTIONS = "size=256k";
const std::string HADES_EXE = "/games/hades/Hades.exe";

enum class Trouble { full, read_only };

// The profile folder on its own small tmpfs, the log folder bound to a
// writable folder; both undone at the end.
class ProfileOnTmpfs {
 public:
  explicit ProfileOnTmpfs(const fs::path& dir) : dir_(dir) {
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, TMPFS_OPTIONS) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    fs::create_directory(dir_ / "logs");
    if (::mount(logs_.path().c_str(), (dir_ / "logs").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error_ = std::strerror(errno);
      ::umount2(dir_.c_str(), MNT_DETACH);
      return;
    }
    mounted_ = true;
  }
  ~ProfileOnTmpfs() {
    if (!mounted_) return;
    ::umount2((dir_ / "logs").c_str(), MNT_DETACH);
    ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  void cause(Trouble trouble) {
    if (trouble == Trouble::read_only) {
      ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, TMPFS_OPTIONS), 0)
          << std::strerror(errno);
      return;
    }
    std::ofstream filler(dir_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  void end(Trouble trouble) {
    if (trouble == Trouble::read_only)
      ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT, TMPFS_OPTIONS), 0) << std::strerror(errno);
    else
      fs::remove(dir_ / "filler");
  }

 private:
  fs::path dir_;
  testing::TempDir logs_;
  bool mounted_ = false;
  std::string error_;
};

bool logged(const std::string& part) {
  for (const auto& line : read_log())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class FullProfile : public ::testing::TestWithParam<Trouble> {};

TEST_P(FullProfile, SessionsClosedMeanwhileReachTheServer) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TrackerFixture f({"Hades"});
  f.install("/games/hades", "Hades", "steam");
  ProfileOnTmpfs tmpfs(f.profile.dir());
  if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs: " << tmpfs.error();
  auto tracker = f.ready_tracker();
  auto play = [&](double seconds) {
    tracker->tick(std::vector<std::string>{HADES_EXE});
    f.clock.advance(seconds);
    tracker->tick(std::vector<std::string>{});
  };

  tmpfs.cause(GetParam());
  play(61);
  play(3600);
  EXPECT_EQ(queue_load().size(), 2u);
  EXPECT_TRUE(logged("Warteschlange lie\xC3\x9F sich nicht speichern"));
  tracker->flush();  // still full or read-only: delivery needs no write
  EXPECT_EQ(queue_load().size(), 0u);
  EXPECT_EQ(f.server.player_data(PLAYER)["sessions"].size(), 2u);

  play(120);  // once more while the trouble lasts, then it ends
  tmpfs.end(GetParam());
  play(90);
  EXPECT_EQ(f.queued().size(), 2u);  // written out by the first save that succeeded
  tracker->flush();
  EXPECT_EQ(f.queued().size(), 0u);
  const Json delivered = f.server.player_data(PLAYER)["sessions"];
  ASSERT_EQ(delivered.size(), 4u);
  std::vector<int> seconds;
  for (const auto& record : delivered) seconds.push_back(record["seconds"]);
  EXPECT_EQ(seconds, (std::vector<int>{61, 3600, 120, 90}));
}

INSTANTIATE_TEST_SUITE_P(Troubles, FullProfile, ::testing::Values(Trouble::full, Trouble::read_only),
                         [](const auto& info) { return info.param == Trouble::full ? "DiskFull" : "ReadOnly"; });

}  // namespace
}  // namespace taldrin
