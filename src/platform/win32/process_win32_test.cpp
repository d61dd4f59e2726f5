/*
 * Checks the Windows-only parts of starting programs: batch files are refused whatever the letter
 * case, and find_on_path tries the PATHEXT extensions in their listed order inside a quoted PATH
 * entry.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "support/stand_in.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

TEST(ChildProcessWin32, RefusesBatchFiles) {
  testing::TempDir dir;
  for (const char* name : {"start.bat", "START.CMD"}) {
    const fs::path script = dir.path() / name;
    testing::write_bytes(script, "@echo off\r\n");
    EXPECT_THROW(ChildProcess(script, {"a&b"}), std::system_error) << name;
  }
}

struct PathExtCase {
  const char* name;
  const char* found;  // file name found in the folder, "" for none
};

TEST(FindOnPathWin32, TriesTheExecutableExtensions) {
  testing::TempDir dir;
  for (const char* file : {"tool.exe", "tool.com", "plain", "script.cmd", "other.txt"}) {
    testing::write_bytes(dir.path() / file, "x");
  }
  testing::ScopedEnv path("PATH", "\"" + path_to_utf8(dir.path()) + "\"");
  testing::ScopedEnv pathext("PATHEXT", ".COM;.EXE;.CMD");
  // tool resolves to tool.com because .COM comes before .EXE; plain and other.txt carry no listed
  // extension, and no file other plus an extension exists.
  const PathExtCase cases[] = {
      {"tool", "tool.com"},     {"tool.exe", "tool.exe"}, {"TOOL.EXE", "TOOL.EXE"},
      {"script", "script.cmd"}, {"plain", ""},            {"other.txt", ""},
      {"other", ""},
  };
  for (const auto& c : cases) {
    auto found = find_on_path(c.name);
    if (*c.found) {
      ASSERT_TRUE(found) << c.name;
      EXPECT_EQ(path_to_utf8(found->filename()), c.found) << c.name;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.name;
    }
  }
}

}  // namespace
}  // namespace taldrin
