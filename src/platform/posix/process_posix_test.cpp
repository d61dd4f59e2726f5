#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/stand_in.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// Bound handed to each wait_for in these tests: 30000 ms, that is 30 seconds.
constexpr auto EXIT_WAIT = std::chrono::milliseconds(30000);

TEST(ChildProcessPosix, InheritsNoDescriptorBeyondTheStandardOnes) {
  testing::TempDir dir;
  const fs::path record = dir.path() / "runs.txt";
  // Deliberately without close-on-exec, and well above the child's own
  // descriptor for listing /proc/self/fd.
  int plain = ::open("/dev/null", O_RDONLY);
  // F_DUPFD returns the lowest free descriptor at or above 10, so the copy cannot collide with
  // 0-3; closing the original afterwards leaves only this copy open.
  int leaky = ::fcntl(plain, F_DUPFD, 10);
  ::close(plain);
  ASSERT_GE(leaky, 10);
  ChildOptions options;
  options.output = ChildOutput::discard;
  options.extra_env = {{"TALDRIN_STAND_IN_OUT", record.string()}, {"TALDRIN_STAND_IN_MODE", "fds"}};
  ChildProcess child(testing::stand_in_exe(), {}, options);
  EXPECT_EQ(child.wait_for(EXIT_WAIT), 0);
  ::close(leaky);
  auto runs = testing::read_stand_in_runs(record);
  ASSERT_EQ(runs.size(), 1u);
  // 0-2 and the one the child opens to list the others.
  for (const auto& fd : runs[0].fds) EXPECT_LE(std::stoi(fd), 3) << "descriptor " << fd;
}

TEST(ChildProcessPosix, TerminateEndsTheWholeProcessGroup) {
  testing::TempDir dir;
  const fs::path record = dir.path() / "runs.txt";
  ChildOptions options;
  options.extra_env = {{"TALDRIN_STAND_IN_OUT", record.string()}, {"TALDRIN_STAND_IN_MODE", "tree"}};
  ChildProcess child(testing::stand_in_exe(), {}, options);
  ASSERT_TRUE(testing::wait_until([&] { return testing::read_stand_in_runs(record).size() == 2; }));
  const int grandchild = testing::read_stand_in_runs(record)[1].pid;
  child.terminate();
  // A child ended by SIGKILL is reported as 128 + 9 = 137, so terminate is expected to send
  // SIGKILL.
  EXPECT_EQ(child.wait_for(EXIT_WAIT), 128 + SIGKILL);
  // The grandchild is not waited on by ChildProcess, so its death shows that the whole group was
  // signalled.
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(grandchild); }));
}

TEST(FindOnPathPosix, SkipsFilesThatAreNotExecutable) {
  testing::TempDir dir;
  const fs::path plain = dir.path() / "eins" / "tool";
  const fs::path runnable = dir.path() / "zwei" / "tool";
  testing::write_bytes(plain, "#!/bin/sh\n");
  testing::write_bytes(runnable, "#!/bin/sh\n");
  ::chmod(runnable.c_str(), 0755);
  fs::create_directories(dir.path() / "eins" / "ordner");
  testing::ScopedEnv path("PATH", plain.parent_path().string() + ":" + runnable.parent_path().string());
  // eins comes first on PATH but its tool lacks the execute bit, so lookup falls through to zwei.
  EXPECT_EQ(find_on_path("tool"), runnable);
  // A folder inside a PATH directory is not a match even though a folder carries search
  // permission.
  EXPECT_EQ(find_on_path("ordner"), std::nullopt);
  EXPECT_EQ(find_on_path(runnable.string()), runnable);
  // A full path is checked as given and still needs the execute bit.
  EXPECT_EQ(find_on_path(plain.string()), std::nullopt);
}

}  // namespace
}  // namespace taldrin
