// A Steam Deck's home in a temporary folder, with real processes started as
// Steam, Proton and Heroic start them: Steam's reaper for one app, a Proton
// game on the SD card under wine64-preloader, a Heroic game under Wine with a
// relative path, a native game, and Wine's own helpers. Each game is noticed
// with its store and nothing else is; the installed report names them.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/detect_running.h"
#include "discovery/installed_games.h"
#include "discovery/normalize.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "support/window_world.h"
#include "tracker/tracker_test_support.h"

extern char** environ;

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// A copy of the stand-in started with its own argv[0], folder and variables,
// waiting until the scope ends.
class DeckProcess {
 public:
  DeckProcess(const fs::path& exe, std::vector<std::string> argv, const fs::path& cwd,
              std::vector<std::string> env_entries) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    env_entries.push_back("TALDRIN_STAND_IN_MODE=wait");
    std::vector<std::string> env_store = env_entries;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("TALDRIN_STAND_IN_", 0) != 0) env_store.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    started_ = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~DeckProcess() { end(); }
  void end() {
    if (!started_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    started_ = false;
  }
  bool started() const { return started_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
};

std::string manifest(const std::string& id, const std::string& name, const std::string& installdir) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" + name +
         "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + installdir + "\"\n}\n";
}

// The home: Steam with its Debian link, a second library on an SD card,
// Proton installed as an app, Heroic with one game and one DLC.
struct DeckHome {
  testing::TempDir temp;
  fs::path home = temp.path() / "deck";
  fs::path steam = home / ".local/share/Steam";
  fs::path card = temp.path() / "run/media/deck/SD";
  fs::path proton = steam / "steamapps/common/Proton 9.0/files/bin/wine64-preloader";
  fs::path prefix = card / "steamapps/compatdata/1145360/pfx";
  fs::path celeste = home / "Games/Heroic/Celeste";
  fs::path native = steam / "steamapps/common/Native Quest/bin/native-quest";
  fs::path reaper = steam / "ubuntu12_32/reaper";
  fs::path heroic_wine = home / ".config/heroic/tools/wine/Wine-GE/bin/wine64-preloader";

  DeckHome() {
    fs::create_directories(home / ".steam");
    fs::create_directories(card);
    testing::write_bytes(steam / "steamapps/libraryfolders.vdf",
                         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                             "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + card.string() + "\"\n\t}\n}\n");
    fs::create_directory_symlink(steam, home / ".steam/steam");
    testing::write_bytes(steam / "steamapps/appmanifest_620.acf", manifest("620", "Portal 2", "Portal 2"));
    testing::write_bytes(steam / "steamapps/appmanifest_2805730.acf", manifest("2805730", "Proton 9.0", "Proton 9.0"));
    testing::write_bytes(steam / "steamapps/appmanifest_300.acf", manifest("300", "Native Quest", "Native Quest"));
    testing::write_bytes(card / "steamapps/appmanifest_1145360.acf", manifest("1145360", "Hades", "Hades"));
    testing::write_bytes(card / "steamapps/common/Hades/x64/Hades.exe", "MZ");
    fs::create_directories(prefix / "drive_c/windows/system32");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    fs::create_directory_symlink(card, prefix / "dosdevices/d:");
    const Json installed = {
        {"Sugar", {{"app_name", "Sugar"}, {"title", "Celeste"}, {"install_path", celeste.string()},
                   {"executable", "Celeste.exe"}, {"is_dlc", false}, {"platform", "Windows"}}},
        {"SugarDlc", {{"app_name", "SugarDlc"}, {"title", "Farewell Soundtrack"}, {"install_path", celeste.string()},
                      {"is_dlc", true}, {"platform", "Windows"}}},
    };
    testing::write_bytes(home / ".config/heroic/legendaryConfig/legendary/installed.json", installed.dump(2));
    testing::write_bytes(celeste / "Celeste.exe", "MZ");
    for (const fs::path& exe : {proton, native, reaper, heroic_wine}) testing::WindowWorld::install_stand_in(exe);
  }
};

const std::vector<std::string> DECK_LIBRARY = {"Portal 2", "Hades", "Native Quest", "Celeste", "Proton 9.0",
                                               "Farewell Soundtrack"};

std::vector<InstalledGame> detected_now(const GameInventory& games) {
  std::set<std::string> library;
  for (const std::string& title : DECK_LIBRARY) library.insert(normalize(title));
  return detect_running(games, library);
}

TEST(DeckHome, EachGameIsNoticedWithItsStoreAndReported) {
  DeckHome deck;
  testing::ScopedEnv home("HOME", deck.home.string());
  testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv legendary("LEGENDARY_CONFIG_PATH", std::nullopt);

  testing::TrackerFixture fx(DECK_LIBRARY);
  TrackerSeams seams = fx.seams();
  seams.inventory = nullptr;  // the real inventory of this home
  seams.processes = nullptr;  // and the real processes
  Tracker tracker(fx.server.url(), seams);
  auto client = tracker.with_state([](TrackerState& s) { return s.client; });
  Json user = client->login("anna", "pw");
  tracker.with_state([&](TrackerState& s) { s.user = user; });
  tracker.refresh_library();
  const GameInventory games = tracker.with_state([](TrackerState& s) { return s.games; });

  // Before anything runs, nothing is noticed.
  EXPECT_TRUE(detected_now(games).empty());

  std::vector<std::unique_ptr<DeckProcess>> processes;
  auto start = [&](const fs::path& exe, std::vector<std::string> argv, const fs::path& cwd,
                   std::vector<std::string> env) {
    processes.push_back(std::make_unique<DeckProcess>(exe, std::move(argv), cwd, std::move(env)));
    ASSERT_TRUE(processes.back()->started()) << exe;
  };
  const std::string proton_prefix = "WINEPREFIX=" + deck.prefix.string();
  // Steam's launcher for Portal 2 (its game process is not needed).
  start(deck.reaper, {deck.reaper.string(), "SteamLaunch", "AppId=620", "--", deck.proton.string(), "waitforexitandrun"},
        {}, {"SteamAppId=620"});
  // Hades on the SD card under Proton, drive D: through the prefix.
  start(deck.proton, {"D:\\steamapps\\common\\Hades\\x64\\Hades.exe", "-vulkan"}, {},
        {proton_prefix, "SteamAppId=1145360"});
  // Wine's own helper in the same prefix, and the loader itself idle.
  start(deck.proton, {"C:\\windows\\system32\\services.exe"}, {}, {proton_prefix, "SteamAppId=0"});
  start(deck.proton, {deck.proton.string()}, {}, {proton_prefix});
  // Celeste from Heroic: a relative path in the game's folder.
  start(deck.heroic_wine, {"Celeste.exe"}, deck.celeste,
        {"HEROIC_APP_NAME=Sugar", "HEROIC_APP_SOURCE=epic", "STEAM_COMPAT_APP_ID=0"});
  // A native game.
  start(deck.native, {deck.native.string(), "--fullscreen"}, {}, {});

  const std::vector<InstalledGame> expected = {
      {"Celeste", "epic"}, {"Hades", "steam"}, {"Native Quest", "steam"}, {"Portal 2", "steam"}};
  std::vector<InstalledGame> seen;
  const bool all_seen = testing::wait_until([&] { return (seen = detected_now(games)) == expected; });
  std::string seen_titles;
  for (const InstalledGame& g : seen) seen_titles += g.title + " (" + g.store + ") ";
  EXPECT_TRUE(all_seen) << "seen: " << seen_titles;

  // The tracker opens one session per game, with its store.
  tracker.tick();
  fx.clock.advance(120);
  for (auto& p : processes) p->end();
  tracker.tick();
  tracker.flush();
  tracker.report_installed();
  const Json delivered = fx.server.player_data(testing::PLAYER);
  std::vector<std::pair<std::string, std::string>> sessions;
  for (const Json& s : delivered["sessions"])
    for (const Json& record : s.is_array() ? s : Json::array({s}))
      sessions.emplace_back(record.value("title", ""), record.value("store", ""));
  std::sort(sessions.begin(), sessions.end());
  EXPECT_EQ(sessions, (std::vector<std::pair<std::string, std::string>>{
                          {"Celeste", "epic"}, {"Hades", "steam"}, {"Native Quest", "steam"}, {"Portal 2", "steam"}}))
      << delivered.dump();

  const std::string installed = delivered["installed"].dump();
  for (const char* title : {"Portal 2", "Hades", "Native Quest", "Celeste", "Proton 9.0"})
    EXPECT_NE(installed.find(title), std::string::npos) << title << " in " << installed;
  EXPECT_EQ(installed.find("Farewell Soundtrack"), std::string::npos) << installed;
}

}  // namespace
}  // namespace taldrin
