/*
 * Tests of profile-folder resolution. Each case points APPDATA, XDG_CONFIG_HOME, HOME and
 * USERPROFILE at temporary folders through scoped environment overrides. It then checks which base
 * _config_dir picks, that the folder is created with its parents, and that a second resolution
 * also succeeds. Further tests cover a removed folder, a plain file standing where the folder
 * belongs, the paths fixed by profile(), and, off Windows, the owner-only modes of the folder and
 * of the files written into it.
 */
#include "profile/profile_dir.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/text.h"
#include "platform/append_file.h"
#include "platform/files.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// One row of the precedence table. appdata_empty matters only when appdata is false, because the
// APPDATA value is chosen from appdata first.
struct DirCase {
  const char* name;
  bool appdata, xdg;         // set to a folder of their own
  bool appdata_empty;        // APPDATA set to ""
  const char* expected_base;  // "appdata", "xdg" or "home"
};

TEST(ProfileDirTest, FirstSetVariableChoosesTheFolder) {
  const DirCase cases[] = {
      {"appdata wins", true, true, false, "appdata"},
      {"empty appdata falls to xdg", false, true, true, "xdg"},
      {"unset appdata falls to xdg", false, true, false, "xdg"},
      {"neither goes to home", false, false, false, "home"},
      {"empty appdata and no xdg goes to home", false, false, true, "home"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir appdata, xdg, home;
    ScopedEnv a("APPDATA", c.appdata ? std::optional(path_to_utf8(appdata.path()))
                           : c.appdata_empty ? std::optional<std::string>("") : std::nullopt);
    ScopedEnv x("XDG_CONFIG_HOME", c.xdg ? std::optional(path_to_utf8(xdg.path())) : std::nullopt);
    // HOME and USERPROFILE point at the same folder, so the "home" row expects
    // home/.config/Taldrin whichever of the two home_dir reads on this platform.
    ScopedEnv h("HOME", path_to_utf8(home.path()));
    ScopedEnv u("USERPROFILE", path_to_utf8(home.path()));
    const std::string base = c.expected_base;
    const fs::path expected = base == "appdata" ? appdata.path() / "Taldrin"
                              : base == "xdg"   ? xdg.path() / "Taldrin"
                                                : home.path() / ".config" / "Taldrin";
    // Each iteration has fresh temporary folders, so the profile folder cannot exist yet; this
    // proves that _config_dir creates it.
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_EQ(_config_dir(), expected);
    EXPECT_TRUE(fs::is_directory(expected));  // created on resolve, parents included
    // The second call meets a folder that already exists, which create_directories does not report
    // as an error.
    EXPECT_EQ(_config_dir(), expected);       // an existing folder is no error
  }
}

TEST(ProfileDirTest, VanishedFolderIsCreatedAgain) {
  testing::ScopedProfile scoped;
  // _config_dir creates the folder on every call, not only the first, so removing it after setup
  // must not break the next resolution.
  fs::remove_all(scoped.dir());
  EXPECT_EQ(_config_dir(), scoped.dir());
  EXPECT_TRUE(fs::is_directory(scoped.dir()));
}

TEST(ProfileDirTest, FileInThePlaceOfTheFolderIsAGermanError) {
  TempDir appdata;
  // A regular file named Taldrin makes creation fail, or is_directory false, so _config_dir throws
  // TaldrinError with the German prefix.
  testing::write_bytes(appdata.path() / "Taldrin", "kein Ordner");
  ScopedEnv a("APPDATA", path_to_utf8(appdata.path()));
  try {
    _config_dir();
    FAIL() << "no error";
  } catch (const TaldrinError& e) {
    EXPECT_NE(std::string(e.what()).find("Profilordner kann nicht angelegt werden"), std::string::npos);
  }
}

TEST(ProfileDirTest, PathsLieInTheProfileFolder) {
  testing::ScopedProfile scoped;
  const ProfilePaths& p = profile();
  EXPECT_EQ(p.dir, scoped.dir());
  EXPECT_EQ(p.config_file, scoped.dir() / "config.json");
  EXPECT_EQ(p.log_dir, scoped.dir() / "logs");
  EXPECT_EQ(p.legacy_log, scoped.dir() / "tracker.log");
  EXPECT_EQ(p.history_file, scoped.dir() / "session_history.json");
}

#ifndef _WIN32
// Sign-in, tokens and the control key lie in the profile: another account may
// not look into it, also where an earlier version made it with the umask.
TEST(ProfileDirTest, OnLinuxTheProfileAndItsFilesAreTheOwnersAlone) {
  testing::ScopedProfile scope;
  const fs::path dir = scope.dir();
  // The mode is widened first, so the test shows that init_profile narrows an already existing
  // folder to owner_all, not only a new one.
  fs::permissions(dir, fs::perms::all);
  const ProfilePaths& paths = init_profile();
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);

  ASSERT_TRUE(replace_file(paths.config_file, "{}"));
  ASSERT_TRUE(append_file(paths.dir / "zeile.log", "eins\n"));
  for (const fs::path& file : {paths.config_file, paths.dir / "zeile.log"}) {
    // Files written by both replace_file and append_file are expected to carry only owner read and
    // write.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write) << file;
  }
}
#endif

}  // namespace
}  // namespace taldrin
