/*
 * Checks the path text rules: each platform's normal form is checked against fixed input and
 * output tables, then folder_key and same_path are checked with paths built from the build's
 * PATH_SEPARATOR, so the same checks run on either platform. Spellings that only name one folder
 * on Windows are checked only when the separator is a backslash.
 */
#include "discovery/path_form.h"

#include <gtest/gtest.h>

#include "platform/path_style.h"

namespace taldrin {
namespace {

// One input path and the exact normal form it must give; each loop streams the input after a
// failed check so the failing row names itself.
struct PathCase {
  const char* path;
  const char* normal;
};

TEST(PathForm, WindowsNormalForm) {
  // These rows pin the edges: a drive root keeps its backslash, a bare "C:" and a drive-relative
  // "C:Games" are left as they are, ".." is never folded, and empty text becomes ".".
  const PathCase cases[] = {
      {"c:/program files (x86)/steam", "c:\\program files (x86)\\steam"},
      {"C:\\Games\\X\\", "C:\\Games\\X"},
      {"E:\\SlowEpic\\VoidBastards\\", "E:\\SlowEpic\\VoidBastards"},
      {"C:\\\\Steam\\\\steamapps", "C:\\Steam\\steamapps"},
      {"C:\\Steam\\.\\steamapps\\common\\", "C:\\Steam\\steamapps\\common"},
      {"C:\\Steam/steamapps\\common/Game", "C:\\Steam\\steamapps\\common\\Game"},
      {"C:\\a\\..\\b", "C:\\a\\..\\b"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"C:Games\\X", "C:Games\\X"},
      {"\\\\server\\share\\games\\", "\\\\server\\share\\games"},
      {"//server/share/x", "\\\\server\\share\\x"},
      {"\\Games\\X", "\\Games\\X"},
      {"Games\\X\\.", "Games\\X"},
      {"", "."},
      {".", "."},
  };
  for (const PathCase& c : cases) EXPECT_EQ(windows_normal_path(c.path), c.normal) << c.path;
}

TEST(PathForm, PosixNormalForm) {
  const PathCase cases[] = {
      {"/home/p/.steam/steam/", "/home/p/.steam/steam"},
      {"/home//p/./games", "/home/p/games"},
      {"games/x/", "games/x"},
      {"C:\\Games\\X\\", "C:\\Games\\X\\"},  // a backslash is a plain character here
      {"/", "/"},
      {"", "."},
  };
  for (const PathCase& c : cases) EXPECT_EQ(posix_normal_path(c.path), c.normal) << c.path;
}

TEST(PathForm, FolderKeysAreLowerCaseNormalForms) {
  const std::string sep(1, PATH_SEPARATOR);
  EXPECT_EQ(folder_key("Base" + sep + sep + "GAMES" + sep + "\u00c9t\u00e9\u0130X" + sep),
            "base" + sep + "games" + sep + "\u00e9t\u00e9i\u0307x");
}

TEST(PathForm, SamePathIgnoresCaseAndSpelling) {
  const std::string sep(1, PATH_SEPARATOR);
  EXPECT_TRUE(same_path("Lib" + sep + "Steam", "lib" + sep + "STEAM" + sep));
  EXPECT_TRUE(same_path("Lib" + sep + "." + sep + "Steam", "lib" + sep + sep + "steam"));
  EXPECT_FALSE(same_path("Lib" + sep + "Steam", "Lib" + sep + "Steam2"));
  // On POSIX, "/" is the only separator and a backslash is a plain character, so these spellings
  // would not match there.
  if (PATH_SEPARATOR == '\\') {
    EXPECT_TRUE(same_path("c:/program files (x86)/steam", "C:\\Program Files (x86)\\Steam\\"));
    EXPECT_TRUE(same_path("C:\\\\Steam", "c:\\steam"));
  }
}

}  // namespace
}  // namespace taldrin
