// Under Wine: Steam's registry value set with reg.exe, a Steam library and
// Epic manifests on drive C:, and a real process started from a game's
// install folder that the process list shows and detection matches. These
// tests change HKEY_CURRENT_USER, so they run only in a (throw-away) Wine
// prefix and are skipped on a real Windows PC.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "common/text.h"
#include "discovery/detect_running.h"
#include "discovery/ignore_list.h"
#include "discovery/installed_games.h"
#include "platform/process_list.h"
#include "platform/registry.h"
#include "support/test_env.h"
#include "support/wine.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

constexpr const char* TEST_KEY = "Software\\TaldrinTrackerTest";

// Runs a command line (reg.exe) to its end; true when it exits with 0.
bool run(const std::wstring& command_line) {
  std::wstring line = command_line;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
}

bool reg_add(const std::string& key, const std::string& name, const std::string& type, const std::string& data) {
  return run(utf8_to_wide("reg.exe add \"HKCU\\" + key + "\" /v " + name + " /t " + type + " /d \"" + data + "\" /f"));
}

void reg_delete(const std::string& key) { run(utf8_to_wide("reg.exe delete \"HKCU\\" + key + "\" /f")); }

// A process of `exe`, created suspended (it never runs a line of its own)
// and terminated when the scope ends.
class SuspendedProcess {
 public:
  explicit SuspendedProcess(const fs::path& exe) {
    std::wstring line = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    started_ = CreateProcessW(exe.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                              nullptr, nullptr, &si, &pi_);
  }
  ~SuspendedProcess() {
    if (!started_) return;
    TerminateProcess(pi_.hProcess, 0);
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool started() const { return started_; }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

class OnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::running_under_wine()) GTEST_SKIP() << "changes HKEY_CURRENT_USER; only in a Wine prefix";
  }
};

TEST_F(OnWine, RegistryValuesAndTheirFailures) {
  ASSERT_TRUE(reg_add(TEST_KEY, "Text", "REG_SZ", "c:/games/\u00c9t\u00e9"));
  ASSERT_TRUE(reg_add(TEST_KEY, "Expand", "REG_EXPAND_SZ", "%PROGRAMDATA%\\x"));
  ASSERT_TRUE(reg_add(TEST_KEY, "Number", "REG_DWORD", "7"));
  struct Case {
    const char* key;
    const char* name;
    RegistryStatus status;
    std::string text;
  };
  const Case cases[] = {
      {TEST_KEY, "Text", RegistryStatus::ok, "c:/games/\u00c9t\u00e9"},
      {TEST_KEY, "Expand", RegistryStatus::ok, "%PROGRAMDATA%\\x"},
      {TEST_KEY, "Number", RegistryStatus::unreadable, ""},
      {TEST_KEY, "Missing", RegistryStatus::no_value, ""},
      {"Software\\TaldrinTrackerTest\\Missing", "Text", RegistryStatus::no_key, ""},
  };
  for (const Case& c : cases) {
    RegistryText value = read_registry_text(RegistryHive::current_user, c.key, c.name);
    EXPECT_EQ(value.status, c.status) << c.name;
    EXPECT_EQ(value.text, c.text) << c.name;
  }
  reg_delete(TEST_KEY);
}

TEST_F(OnWine, GameStartedFromASteamLibraryIsDetected) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  testing::ScopedProfile scoped_profile;
  testing::TempDir temp;
  const std::string base = path_to_utf8(temp.path());
  ASSERT_EQ(base.substr(0, 2), "C:");  // Wine's drive C:, not the Linux file system

  // The Steam root holds Spacewar (ignored); a second library holds the
  // real Garry's Mod manifest.
  fs::path root = temp.path() / "Steam", library = temp.path() / "SteamLibrary";
  fs::create_directories(root / "steamapps");
  fs::create_directories(library / "steamapps");
  std::string library_escaped;
  for (char c : path_to_utf8(library)) library_escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  testing::write_bytes(root / "steamapps" / "libraryfolders.vdf",
                       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + library_escaped + "\"\n\t}\n}\n");
  testing::write_bytes(root / "steamapps" / "appmanifest_480.acf",
                       "\"AppState\"\n{\n\t\"name\"\t\t\"Spacewar\"\n\t\"installdir\"\t\t\"Spacewar\"\n}\n");
  fs::copy_file(testing::real_fixtures_dir() / "steam" / "appmanifest_4000.acf",
                library / "steamapps" / "appmanifest_4000.acf");

  // Epic's data under PROGRAMDATA, with a real item manifest.
  testing::ScopedEnv programdata("PROGRAMDATA", base + "\\ProgramData");
  fs::path manifests = temp.path() / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
  fs::create_directories(manifests);
  fs::copy_file(testing::real_fixtures_dir() / "epic" / "2D5C19734137C4172B48478C09F908BD.item",
                manifests / "2D5C19734137C4172B48478C09F908BD.item");

  // Steam writes the value lower-case with "/" separators.
  std::string steam_path = path_to_utf8(root);
  for (char& c : steam_path) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(reg_add("Software\\Valve\\Steam", "SteamPath", "REG_SZ", steam_path));

  GameInventory games = installed_games();
  std::string library_key = path_to_utf8(library);
  std::transform(library_key.begin(), library_key.end(), library_key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].first, library_key + "\\steamapps\\common\\garrysmod");
  EXPECT_EQ(games[0].second, (InstalledGame{"Garry's Mod", "steam"}));
  EXPECT_EQ(games[1].first, "e:\\slowepic\\voidbastards");
  EXPECT_EQ(games[1].second, (InstalledGame{"Void Bastards", "epic"}));

  // A real process from the game's folder, in other letter case.
  fs::path exe = library / "steamapps" / "common" / "GarrysMod" / "bin" / "GMOD.exe";
  fs::create_directories(exe.parent_path());
  fs::copy_file(testing::binary_dir() / "taldrin_integration_tests.exe", exe);
  SuspendedProcess game(exe);
  ASSERT_TRUE(game.started());
  std::vector<std::string> paths = running_executables();
  EXPECT_NE(std::find(paths.begin(), paths.end(), path_to_utf8(exe)), paths.end());
  std::vector<InstalledGame> expected{{"Garry's Mod", "steam"}};
  EXPECT_EQ(detect_running(games, {"garrys mod", "void bastards"}), expected);

  reg_delete("Software\\Valve\\Steam");
}

// Executable paths as hostile as the file system allows: non-ASCII letters,
// characters beyond U+FFFF (surrogate pairs), blanks and dots, a path far
// beyond MAX_PATH. Each one started is reported exactly, in UTF-8.
TEST_F(OnWine, HostileExecutablePathsAreReportedExactly) {
  testing::TempDir temp;
  const std::string deep(60, 'x');
  const fs::path cases[] = {
      temp.path() / utf8_to_wide("Spiele \xC3\x84rger") / utf8_to_wide("\xE4\xBE\x9D\xE7\x9B\x96 \xF0\x9F\x98\x80 \xE2\x80\x93 Spiel.exe"),
      temp.path() / "a b. c" / "..name with  blanks...exe",
      temp.path() / deep / deep / deep / deep / deep / "game.exe",
  };
  for (const fs::path& exe : cases) {
    std::error_code ec;
    fs::create_directories(exe.parent_path(), ec);
    if (ec || !fs::copy_file(testing::binary_dir() / "taldrin_integration_tests.exe", exe, ec)) {
      ADD_FAILURE() << "cannot place " << path_to_utf8(exe) << ": " << ec.message();
      continue;
    }
    SuspendedProcess game(exe);
    if (!game.started()) {
      // Without long-path support Windows refuses to start it; nothing to list then.
      EXPECT_GT(exe.native().size(), static_cast<size_t>(MAX_PATH)) << path_to_utf8(exe);
      continue;
    }
    std::vector<std::string> paths = running_executables();
    EXPECT_NE(std::find(paths.begin(), paths.end(), path_to_utf8(exe)), paths.end()) << path_to_utf8(exe);
  }
}

}  // namespace
}  // namespace taldrin
