/*
 * Tests the executable swap inside a temporary directory. They cover name derivation, the order of
 * the renames and what must hold before them, the files left after each failing rename, the
 * message when the move back fails too, undoing a swap, and a failed write of the download.
 * Failures are injected through the RenameFile argument; in every other case it forwards to
 * rename_file.
 */
#include "update/swap_files.h"

#include <gtest/gtest.h>

#include <map>

#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// What lies under each of the three names; "-" when the file is absent.
std::map<std::string, std::string> contents(const SwapFiles& f) {
  // A snapshot of all three slots, so a single EXPECT_EQ checks the whole directory state.
  std::map<std::string, std::string> out;
  for (const auto& [key, path] : {std::pair{"exe", f.exe}, {"new", f.new_exe}, {"old", f.old_exe}})
    out[key] = fs::exists(path) ? read_bytes(path) : "-";
  return out;
}

class SwapFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files = swap_files_for(dir.path() / "TaldrinTracker.exe");
    write_bytes(files.exe, "running build");
  }
  testing::TempDir dir;
  SwapFiles files;
};

TEST(SwapFileNames, ReplaceTheLastExtension) {
  // The second case has no extension, so the suffix is appended. The third shows that only the
  // last extension is replaced.
  const std::pair<fs::path, std::pair<std::string, std::string>> cases[] = {
      {"C:/Spiele/TaldrinTracker.exe", {"TaldrinTracker.new.exe", "TaldrinTracker.old.exe"}},
      {"/opt/taldrin-tracker", {"taldrin-tracker.new.exe", "taldrin-tracker.old.exe"}},
      {"/opt/Tracker.v2.exe", {"Tracker.v2.new.exe", "Tracker.v2.old.exe"}},
  };
  for (const auto& [exe, names] : cases) {
    const SwapFiles f = swap_files_for(exe);
    EXPECT_EQ(f.new_exe.filename(), names.first);
    EXPECT_EQ(f.old_exe.filename(), names.second);
    // The derived files stay in the executable's directory.
    EXPECT_EQ(f.new_exe.parent_path(), exe.parent_path());
  }
}

TEST_F(SwapFilesTest, RenamesInOrderAndReplacesLeftovers) {
  // Leftovers from an earlier run: the stale download must be overwritten and the old file
  // deleted.
  write_bytes(files.new_exe, "stale download");
  write_bytes(files.old_exe, "left from an earlier update");
  std::vector<std::pair<std::string, std::string>> renames;
  auto recording = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
    // The old leftover is gone before the running build is moved aside.
    if (from == files.exe) {
      EXPECT_EQ(read_bytes(files.new_exe), "new build");
      EXPECT_FALSE(fs::exists(files.old_exe));
    }
    renames.emplace_back(from.filename().string(), to.filename().string());
    rename_file(from, to, ec);
  };
  swap_in(files, "new build", recording);
  // Exactly two renames: the delete goes through fs::remove and never through the rename function.
  EXPECT_EQ(renames, (std::vector<std::pair<std::string, std::string>>{
                         {"TaldrinTracker.exe", "TaldrinTracker.old.exe"},
                         {"TaldrinTracker.new.exe", "TaldrinTracker.exe"}}));
  EXPECT_EQ(contents(files), (std::map<std::string, std::string>{
                                 {"exe", "new build"}, {"new", "-"}, {"old", "running build"}}));
}

// Each failing rename: which files remain, and that the program's own name
// always holds a build.
TEST_F(SwapFilesTest, FailedRenameKeepsAnExecutableUnderItsName) {
  struct Case {
    std::string failing_from;
    std::map<std::string, std::string> after;
  };
  // In the "new" case the running build is moved aside and then back, so the old slot ends up
  // empty again.
  const Case cases[] = {
      // Moving the running build aside fails: nothing swapped.
      {"exe", {{"exe", "running build"}, {"new", "new build"}, {"old", "-"}}},
      // The new build cannot take the name: the running build moves back.
      {"new", {{"exe", "running build"}, {"new", "new build"}, {"old", "-"}}},
  };
  for (const Case& c : cases) {
    // Every case starts again from the fixture's state, because the previous case has moved files.
    fs::remove(files.old_exe);
    fs::remove(files.new_exe);
    write_bytes(files.exe, "running build");
    const fs::path failing = c.failing_from == "exe" ? files.exe : files.new_exe;
    auto failing_rename = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
      // A rename from the chosen path only reports permission_denied and leaves the files alone.
      // All other renames really happen.
      if (from == failing) ec = std::make_error_code(std::errc::permission_denied);
      else rename_file(from, to, ec);
    };
    try {
      swap_in(files, "new build", failing_rename);
      ADD_FAILURE() << "no error for " << c.failing_from;
    } catch (const SwapError& e) {
      // In both cases the rename message comes through. In the "new" case the move back succeeds,
      // so the original error is rethrown unchanged.
      EXPECT_NE(std::string(e.what()).find("ließ sich nicht in"), std::string::npos) << e.what();
    }
    EXPECT_EQ(contents(files), c.after) << c.failing_from;
  }
}

TEST_F(SwapFilesTest, LastRenameAndMoveBackBothFailing) {
  auto stuck = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
    // Every rename into the program's name fails, both new into exe and old back into exe. No
    // build is left under the name, and the message must say where the previous one lies.
    if (to == files.exe) ec = std::make_error_code(std::errc::permission_denied);
    else rename_file(from, to, ec);
  };
  try {
    swap_in(files, "new build", stuck);
    ADD_FAILURE();
  } catch (const SwapError& e) {
    EXPECT_NE(std::string(e.what()).find("TaldrinTracker.old.exe bereit"), std::string::npos) << e.what();
  }
}

TEST_F(SwapFilesTest, SwapBackRestoresThePreviousBuild) {
  // This uses the real rename_file through the default argument.
  swap_in(files, "new build");
  ASSERT_TRUE(swap_back(files));
  // After undoing, the new build waits at .new.exe again and the old slot is empty.
  EXPECT_EQ(contents(files), (std::map<std::string, std::string>{
                                 {"exe", "running build"}, {"new", "new build"}, {"old", "-"}}));
}

TEST_F(SwapFilesTest, UnwritableDownloadTouchesNothingElse) {
  // A non-empty directory occupies the .new.exe path, and the test expects the write step to fail
  // because of it.
  fs::create_directories(files.new_exe / "in-the-way");
  EXPECT_THROW(swap_in(files, "new build"), SwapError);
  // The swap stops before the delete and the renames, so the running build and the empty old slot
  // are both untouched.
  EXPECT_EQ(read_bytes(files.exe), "running build");
  EXPECT_FALSE(fs::exists(files.old_exe));
}

}  // namespace
}  // namespace taldrin
