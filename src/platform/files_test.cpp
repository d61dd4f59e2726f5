#include "platform/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/test_env.h"

namespace taldrin {
namespace {
using namespace std::chrono_literals;

TEST(ReplaceFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  const auto file = dir.path() / "queue.json";
  testing::write_bytes(file, "[\n  {\"alt\": 1}\n]");
  ASSERT_TRUE(replace_file(file, "[]"));
  EXPECT_EQ(read_file(file), "[]");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// A reader that keeps the file open for a moment (on Windows: a virus scanner,
// an indexer, a second program) must not make the save fail.
TEST(ReplaceFile, WaitsOutAReaderThatHoldsTheFileBriefly) {
  testing::TempDir dir;
  const auto file = dir.path() / "queue.json";
  testing::write_bytes(file, "[{\"alt\": 1}]");
  auto reader = std::make_unique<std::ifstream>(file, std::ios::binary);
  ASSERT_TRUE(reader->is_open());
  std::thread release([&] {
    std::this_thread::sleep_for(150ms);
    reader.reset();
  });
  const bool saved = replace_file(file, "[]");
  release.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(read_file(file), "[]");
}

TEST(ReplaceFile, FailsAndKeepsTheOldFileWhenTheFolderIsMissing) {
  testing::TempDir dir;
  const auto file = dir.path() / "fehlt" / "queue.json";
  EXPECT_FALSE(replace_file(file, "[]"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace taldrin
