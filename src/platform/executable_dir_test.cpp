/*
 * Checks that executable_dir is not empty and names the same folder that testing::binary_dir
 * reports.
 */
#include "platform/executable_dir.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace taldrin {
namespace {

TEST(ExecutableDirTest, IsTheFolderOfTheRunningProgram) {
  auto dir = executable_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::equivalent(dir, testing::binary_dir()));
}

}  // namespace
}  // namespace taldrin
