// Finding launchers under a Linux home: Steam's roots through their links,
// libraries on other drives, legendary's and Heroic's installed games.
#include "discovery/home_launchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/installed_games.h"
#include "discovery/path_form.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// Builds app manifest text in Steam's quoted key-value form; the reader takes name and installdir
// from it, and the app id from the file name instead.
std::string app_manifest(const std::string& id, const std::string& name, const std::string& installdir) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"name\"\t\t\"" + name + "\"\n\t\"installdir\"\t\t\"" +
         installdir + "\"\n}\n";
}

// Writes libraryfolders.vdf with one numbered block per library, each holding its path.
std::string library_file(const std::vector<fs::path>& libraries) {
  std::string vdf = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < libraries.size(); ++i)
    vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i].string() + "\"\n\t}\n";
  return vdf + "}\n";
}

// Orders the entries by key, so comparisons ignore insertion order.
std::map<std::string, InstalledGame> entries(const GameInventory& games) { return {games.begin(), games.end()}; }

TEST(HomeLaunchers, SteamRootsAreResolvedAndTakenOnce) {
  testing::TempDir home;
  const fs::path native = home.path() / ".local/share/Steam";
  const fs::path flatpak = home.path() / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  fs::create_directories(native);
  fs::create_directories(flatpak);
  fs::create_directories(home.path() / ".steam");
  fs::create_directory_symlink(native, home.path() / ".steam/steam");
  // The relative target is resolved against .steam, so .steam/root leads through .steam/steam to
  // the native root as well.
  fs::create_directory_symlink("steam", home.path() / ".steam/root");
  // A dangling link: canonical fails, and this candidate is dropped.
  fs::create_directory_symlink(home.path() / "gone", home.path() / ".steam/debian-installation");
  // Three links and the real folder all lead to native, so native appears once and first, followed
  // by flatpak.
  EXPECT_EQ(_steam_roots_in_home(home.path()),
            (std::vector<fs::path>{fs::canonical(native), fs::canonical(flatpak)}));

  // Only the Debian link left: the root is the folder it leads to.
  testing::TempDir other;
  const fs::path real = other.path() / "elsewhere/Steam";
  fs::create_directories(real);
  fs::create_directories(other.path() / ".steam");
  fs::create_directory_symlink(real, other.path() / ".steam/steam");
  // The first probe is missing, so the root comes from the .steam/steam link and is returned in
  // its resolved form.
  EXPECT_EQ(_steam_roots_in_home(other.path()), std::vector<fs::path>{fs::canonical(real)});
}

TEST(HomeLaunchers, LegendaryFoldersFollowTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  const std::string heroic = "heroic/legendaryConfig/legendary";
  const std::string flatpak = "/h/.var/app/com.heroicgameslauncher.hgl/config/" + heroic;
  // In the first case, the XDG and ~/.config Heroic paths coincide and appear once; in the third,
  // an empty XDG_CONFIG_HOME falls back to /h/.config.
  const Case cases[] = {
      {{{"HOME", "/h"}}, {"/h/.config/legendary", "/h/.config/" + heroic, flatpak}},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}},
       {"/x/legendary", "/x/" + heroic, "/h/.config/" + heroic, flatpak}},
      {{{"HOME", "/h"}, {"LEGENDARY_CONFIG_PATH", "/own"}, {"XDG_CONFIG_HOME", ""}},
       {"/own", "/h/.config/legendary", "/h/.config/" + heroic, flatpak}},
  };
  for (const Case& c : cases) {
    // Answers from the case's map, with nullopt for a missing name, so unset and empty values stay
    // distinct.
    EnvReader env = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    std::vector<std::string> found;
    for (const fs::path& folder : _legendary_folders(env)) found.push_back(folder.string());
    EXPECT_EQ(found, c.expected);
  }
}

TEST(HomeLaunchers, LegendaryGamesWithoutDlcAndBrokenEntries) {
  testing::TempDir temp;
  const fs::path games_dir = temp.path() / "Games" / "Heroic";
  fs::create_directories(games_dir / "Fall Guys");
  // The game's install path goes through this link, so its key must be the resolved folder.
  fs::create_directory_symlink(games_dir, temp.path() / "linked");
  // Covers a valid game with a padded title, a DLC, a blank title, a missing install path, a
  // missing app_name and a non-object value; only the first game and Native survive.
  const Json installed = {
      {"0a2d9f6403244d12969e11da6713137b",
       {{"app_name", "0a2d9f6403244d12969e11da6713137b"}, {"title", "  Fall Guys "},
        {"install_path", (temp.path() / "linked" / "Fall Guys").string()}, {"executable", "FallGuys_client.exe"},
        {"is_dlc", false}, {"platform", "Windows"}}},
      {"Dlc1", {{"app_name", "Dlc1"}, {"title", "Extra Costumes"}, {"install_path", (games_dir / "Fall Guys").string()},
                {"is_dlc", true}}},
      {"Untitled", {{"app_name", "Untitled"}, {"title", " "}, {"install_path", "/games/u"}}},
      {"NoPath", {{"app_name", "NoPath"}, {"title", "No Path"}}},
      {"Native", {{"title", "Native Game"}, {"install_path", "/games/native/"}, {"platform", "Linux"}}},
      {"Odd", "not an object"},
  };
  testing::write_bytes(temp.path() / "legendary" / "installed.json", installed.dump(4));
  GameInventory games;
  _add_legendary_games(temp.path() / "legendary", games);
  _add_legendary_games(temp.path() / "missing", games);
  // The expected key is built from the canonical folder, which matches what local_folder_key
  // resolves the link to.
  const std::string fall_key = folder_key((fs::canonical(games_dir) / "Fall Guys").string());
  EXPECT_EQ(entries(games), (std::map<std::string, InstalledGame>{{fall_key, {"Fall Guys", "epic"}},
                                                                   {"/games/native", {"Native Game", "epic"}}}));
  EXPECT_EQ(games.position_of_id("epic:0a2d9f6403244d12969e11da6713137b"), games.position(fall_key));
  // Native has no app_name, so its id uses the object key.
  EXPECT_EQ(games.position_of_id("epic:Native"), games.position("/games/native"));
  // The DLC is skipped before any id is linked.
  EXPECT_EQ(games.position_of_id("epic:Dlc1"), GameInventory::npos);

  // Truncated JSON, a top-level array and a text with stray leading bytes each leave the inventory
  // empty.
  for (const char* broken : {"{\"a\": ", "[]", "\xff\xfe{}"}) {
    testing::write_bytes(temp.path() / "broken" / "installed.json", broken);
    GameInventory none;
    _add_legendary_games(temp.path() / "broken", none);
    EXPECT_TRUE(none.empty()) << broken;
  }
}

// Steam in two roots that are one folder, a second library on a card whose
// old mount point is a link, "SteamApps" in old spelling, and Heroic.
TEST(HomeLaunchers, WholeInventoryFromAHome) {
  testing::TempDir home;
  // Unsetting both overrides makes the legendary folders come from HOME alone, so only the
  // installed.json under ~/.config/heroic is read.
  testing::ScopedEnv home_env("HOME", home.path().string());
  testing::ScopedEnv config_env("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv legendary_env("LEGENDARY_CONFIG_PATH", std::nullopt);
  const fs::path root = home.path() / ".local/share/Steam";
  const fs::path card = home.path() / "run/media/deck/SD";
  const fs::path old_mount = home.path() / "run/media/mmcblk0p1";
  const fs::path old_library = home.path() / "OldLibrary";
  fs::create_directories(home.path() / ".steam");
  fs::create_directories(card);
  // old_mount is a link to the card, so the library listed under both names collapses to one.
  fs::create_directory_symlink(card, old_mount);
  // Lists the root itself, the linked mount, the card, and a library whose folder is spelled
  // SteamApps.
  testing::write_bytes(root / "steamapps" / "libraryfolders.vdf", library_file({root, old_mount, card, old_library}));
  // The root is reached both directly and through .steam/steam; both resolve alike, so its
  // manifests are read once.
  fs::create_directory_symlink(root, home.path() / ".steam/steam");
  testing::write_bytes(root / "steamapps" / "appmanifest_620.acf", app_manifest("620", "Portal 2", "Portal 2"));
  testing::write_bytes(root / "steamapps" / "appmanifest_2805730.acf",
                       app_manifest("2805730", "Proton 9.0", "Proton 9.0"));
  testing::write_bytes(card / "steamapps" / "appmanifest_1145360.acf", app_manifest("1145360", "Hades", "Hades"));
  testing::write_bytes(old_library / "SteamApps" / "appmanifest_70.acf", app_manifest("70", "Half-Life", "Half-Life"));
  testing::write_bytes(home.path() / ".config/heroic/legendaryConfig/legendary/installed.json",
                       Json{{"Sugar", {{"app_name", "Sugar"}, {"title", "Celeste"},
                                       {"install_path", (home.path() / "Games/Heroic/Celeste").string()}}}}
                           .dump());

  // Builds the inventory from the environment set above, going through launcher_places and the
  // ignore list.
  GameInventory games = installed_games();
  const std::string real_root = fs::canonical(root).string(), real_card = fs::canonical(card).string();
  const std::string real_old = fs::canonical(old_library).string();
  const std::vector<GameInventory::Entry> expected = {
      {real_root + "/steamapps/common/portal 2", {"Portal 2", "steam"}},
      {real_root + "/steamapps/common/proton 9.0", {"Proton 9.0", "steam"}},
      {real_card + "/steamapps/common/hades", {"Hades", "steam"}},
      {real_old + "/steamapps/common/half-life", {"Half-Life", "steam"}},
      {folder_key(fs::canonical(home.path()).string()) + "/games/heroic/celeste", {"Celeste", "epic"}},
  };
  std::vector<GameInventory::Entry> found = games.entries();
  // Manifests are listed in the file system's order within one library.
  ASSERT_GE(found.size(), 2u);
  // Only the first two entries share a library, so only they are sorted; the rest keep the fixed
  // library order.
  std::sort(found.begin(), found.begin() + 2, [](const auto& a, const auto& b) { return a.first < b.first; });
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // folder_key is applied to the expected path too, so both sides are in the same key form.
    EXPECT_EQ(found[i].first, folder_key(expected[i].first)) << i;
    EXPECT_EQ(found[i].second, expected[i].second) << i;
  }
  // The app id taken from the name appmanifest_1145360.acf links to the Hades entry.
  EXPECT_EQ(games.position_of_id("steam:1145360"), games.position(folder_key(expected[2].first)));
  EXPECT_EQ(games.position_of_id("epic:Sugar"), games.position(folder_key(expected[4].first)));
}

}  // namespace
}  // namespace taldrin
