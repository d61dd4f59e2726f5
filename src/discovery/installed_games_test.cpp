/*
 * Tests the inventory of installed games built from a Steam root and an Epic data folder. The
 * Inventory fixture writes app manifests, .item files and libraryfolders.vdf into a temporary
 * folder, and build() passes them to _installed_games_from. Tests then check the result either in
 * order or through as_map when only the contents matter. Expected keys are built with folder_key
 * and key_in, not written as literal paths, so they hold on both path styles. The last two tests
 * reach the same code through environment variables and profile settings.
 */
#include "discovery/installed_games.h"

#include <gtest/gtest.h>

#include <map>

#include "common/json_form.h"
#include "common/text.h"
#include "discovery/ignore_list.h"
#include "discovery/launcher_files.h"
#include "discovery/path_form.h"
#include "platform/path_style.h"
#include "profile/profile_dir.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

// The platform separator as a one-character string, used to add components and trailing separators
// in the form the code under test reads.
const std::string SEP(1, PATH_SEPARATOR);

// A minimal Steam app manifest of tab-separated quoted pairs. Its appid is always "1", so entries
// differ only by name and installdir.
std::string manifest(const std::string& name, const std::string& installdir) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"1\"\n\t\"name\"\t\t\"" + name + "\"\n\t\"StateFlags\"\t\t\"4\"\n" +
         "\t\"installdir\"\t\t\"" + installdir + "\"\n}\n";
}

// An Epic item holding only the four fields these tests vary, written as JSON indented with tabs.
std::string item(const std::string& name, const std::string& location) {
  Json j = {{"FormatVersion", 0}, {"bIsIncompleteInstall", false}, {"DisplayName", name},
            {"InstallLocation", location}};
  return j.dump(1, '\t');
}

// A Steam root and an Epic data folder in a temporary folder.
class Inventory : public ::testing::Test {
 protected:
  fs::path root() const { return temp_.path() / "Steam"; }
  fs::path epic() const { return temp_.path() / "Epic"; }
  // The expected key of a Steam game: the folder key of the library's steamapps/common plus the
  // installdir, which the caller passes already lower-cased. For example, installdir "Shared" is
  // passed as "shared".
  std::string key_in(const fs::path& library, const std::string& lower_installdir) const {
    return folder_key(path_to_utf8(library / "steamapps" / "common")) + SEP + lower_installdir;
  }
  void add_manifest(const fs::path& library, const std::string& file, const std::string& text) {
    testing::write_bytes(library / "steamapps" / file, text);
  }
  void add_item(const std::string& file, const std::string& text) {
    testing::write_bytes(epic() / "Manifests" / file, text);
  }
  // Writes libraryfolders.vdf under the Steam root, listing each extra library and doubling every
  // backslash in its path, so C:\Lib is written as C:\\Lib.
  void name_libraries(const std::vector<fs::path>& libraries) {
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (const fs::path& l : libraries) {
      std::string escaped;
      for (char c : path_to_utf8(l)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
      vdf += "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + escaped + "\"\n\t}\n";
    }
    testing::write_bytes(root() / "steamapps" / "libraryfolders.vdf", vdf + "}\n");
  }
  // Creates the Steam root first, so tests that add only Epic items still have a root that exists.
  // The ignore list is passed straight through.
  GameInventory build(const std::set<std::string>& ignored = {}) {
    fs::create_directories(root());
    return _installed_games_from(root(), epic(), ignored);
  }
  // The map form drops the inventory's order, so content checks do not depend on the order in
  // which folders are listed.
  static std::map<std::string, InstalledGame> as_map(const GameInventory& games) {
    return {games.begin(), games.end()};
  }
  testing::TempDir temp_;
};

// Copies every real .acf fixture into the root library. Each expected key is the lower-cased
// installdir, while each title keeps the manifest's own spelling.
TEST_F(Inventory, EveryRealSteamManifestIsRead) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  for (const auto& e : fs::directory_iterator(testing::real_fixtures_dir() / "steam"))
    if (e.path().extension() == ".acf") add_manifest(root(), path_to_utf8(e.path().filename()), testing::read_bytes(e.path()));
  std::map<std::string, InstalledGame> expected = {
      {key_in(root(), "book of yog \u4f9d\u76d6\u4e4b\u4e66"), {"\u4f9d\u76d6\u4e4b\u4e66 book of yog", "steam"}},
      {key_in(root(), "alder's blood prologue"), {"Alder's Blood: Prologue", "steam"}},
      {key_in(root(), "warframe"), {"Warframe", "steam"}},
      {key_in(root(), "game dev tycoon"), {"Game Dev Tycoon", "steam"}},
      {key_in(root(), "resonite"), {"Resonite", "steam"}},
      {key_in(root(), "vampire the masquerade - bloodlines"), {"Vampire: The Masquerade - Bloodlines", "steam"}},
      {key_in(root(), "garrysmod"), {"Garry's Mod", "steam"}},
      {key_in(root(), "oxygennotincluded"), {"Oxygen Not Included", "steam"}},
      {key_in(root(), "graveyard keeper"), {"Graveyard Keeper", "steam"}},
      {key_in(root(), "skyrim"), {"The Elder Scrolls V: Skyrim", "steam"}},  // file begins with a BOM
      {key_in(root(), "wildermyth"), {"Wildermyth", "steam"}},
      {key_in(root(), "sid meier's civilization v"), {"Sid Meier's Civilization V", "steam"}},
      {key_in(root(), "half-life"), {"Half-Life Dedicated Server", "steam"}},
  };
  EXPECT_EQ(as_map(build()), expected);
}

TEST_F(Inventory, EveryRealEpicItemIsRead) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  for (const auto& e : fs::directory_iterator(testing::real_fixtures_dir() / "epic"))
    if (e.path().extension() == ".item") add_item(path_to_utf8(e.path().filename()), testing::read_bytes(e.path()));
  // Epic keys are the lower-cased InstallLocation. The Unreal Tournament entry shows that an item
  // marked as an incomplete install is still listed.
  std::map<std::string, InstalledGame> expected = {
      {"e:\\slowepic\\voidbastards", {"Void Bastards", "epic"}},
      {"e:\\slowepic\\thespectrumretreat", {"The Spectrum Retreat", "epic"}},
      {"$installlocation$", {"Unreal Tournament", "epic"}},  // incomplete install, still listed
  };
  EXPECT_EQ(as_map(build()), expected);
}

// Steam entries come first, in library order (root, then Lib2), and Epic entries follow. An Epic
// item whose folder is already listed replaces that entry where it stands, so index 0 keeps the
// root key but takes the Epic title and source.
TEST_F(Inventory, SteamLibrariesInOrderThenEpicReplacingInPlace) {
  fs::path second = temp_.path() / "Lib2";
  name_libraries({second});
  add_manifest(root(), "appmanifest_1.acf", manifest("Shared Game", "Shared"));
  add_manifest(second, "appmanifest_2.acf", manifest("Second Game", "Second"));
  // The upper-case "SHARED" still meets installdir "Shared" because keys are lower-cased. The Epic
  // title loses its surrounding white space, including white space of other scripts.
  std::string shared = path_to_utf8(root() / "steamapps" / "common" / "SHARED");
  add_item("a.item", item("  Shared Game Epic\u3000", shared));
  // The trailing separator is dropped from the key, as games[2] shows.
  add_item("b.item", item("Epic Only", path_to_utf8(temp_.path() / "EpicGames" / "Only") + SEP));

  GameInventory games = build();
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].first, key_in(root(), "shared"));
  EXPECT_EQ(games[0].second, (InstalledGame{"Shared Game Epic", "epic"}));
  EXPECT_EQ(games[1].first, key_in(second, "second"));
  EXPECT_EQ(games[1].second, (InstalledGame{"Second Game", "steam"}));
  EXPECT_EQ(games[2].first, folder_key(path_to_utf8(temp_.path() / "EpicGames" / "Only")));
  EXPECT_EQ(games[2].second, (InstalledGame{"Epic Only", "epic"}));
}

// "Game" and "game" give the same key, and whichever manifest comes later in the listing wins. The
// expectation therefore reads the listing order rather than assuming one.
TEST_F(Inventory, LaterManifestForTheSameFolderWins) {
  add_manifest(root(), "appmanifest_1.acf", manifest("One", "Game"));
  add_manifest(root(), "appmanifest_2.acf", manifest("Two", "game"));
  std::vector<std::string> listed = list_matching(root() / "steamapps", "appmanifest_", ".acf");
  GameInventory games = build();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].second.title, listed.back() == "appmanifest_1.acf" ? "One" : "Two");
}

// An empty installdir keys the whole steamapps/common folder, and an empty name stays an empty
// title. Passing {""} as the ignore list then drops the nameless entry, so an empty title is
// matched like any other.
TEST_F(Inventory, EmptyValuesInSteamManifests) {
  add_manifest(root(), "appmanifest_1.acf", manifest("Whole Library", ""));
  add_manifest(root(), "appmanifest_2.acf", manifest("", "Nameless"));
  std::map<std::string, InstalledGame> expected = {
      {folder_key(path_to_utf8(root() / "steamapps" / "common")), {"Whole Library", "steam"}},
      {key_in(root(), "nameless"), {"", "steam"}},
  };
  EXPECT_EQ(as_map(build()), expected);
  expected.erase(key_in(root(), "nameless"));
  EXPECT_EQ(as_map(build({""})), expected);
}

// Skipped files: one lacking installdir, one lacking name, one whose keys differ in case (keys
// match by exact spelling), and one with the wrong extension. The CRLF file with an undecodable
// byte is still read, with the byte replaced by U+FFFD.
TEST_F(Inventory, BrokenSteamManifestsAreSkipped) {
  add_manifest(root(), "appmanifest_1.acf", "\"AppState\" { \"name\" \"No Folder\" }");
  add_manifest(root(), "appmanifest_2.acf", "\"AppState\" { \"installdir\" \"NoName\" }");
  add_manifest(root(), "appmanifest_3.acf", "\"AppState\" { \"Name\" \"Upper\" \"InstallDir\" \"Upper\" }");
  add_manifest(root(), "appmanifest_4.txt", manifest("Wrong File", "Wrong"));
  add_manifest(root(), "appmanifest_5.acf", "\"AppState\"\r\n{\r\n\t\"name\"\t\t\"Caf\xe9\"\r\n\t\"installdir\"\t\t\"Cafe\"\r\n}");
  std::map<std::string, InstalledGame> expected = {{key_in(root(), "cafe"), {"Caf\uFFFD", "steam"}}};
  EXPECT_EQ(as_map(build()), expected);
}

// Every file but good.item is skipped. The causes are a leading byte-order mark, an undecodable
// byte, a top-level array, cut-off JSON, a missing or empty InstallLocation, a title of only white
// space, a numeric DisplayName, and a name that contains ".item" without ending in it.
TEST_F(Inventory, EpicItemsThatAreSkipped) {
  const std::string where = path_to_utf8(temp_.path() / "E");
  std::string with_bom = "\xEF\xBB\xBF";
  add_item("bom.item", with_bom.append(item("Bom", where + SEP + "bom")));
  add_item("latin1.item", "{\"DisplayName\": \"Caf\xe9\", \"InstallLocation\": \"x\"}");
  std::string array = "[";
  add_item("array.item", array.append(item("Array", where + SEP + "array")).append("]"));
  add_item("broken.item", "{\"DisplayName\": \"Broken\",");
  add_item("nolocation.item", "{\"DisplayName\": \"No Location\"}");
  add_item("emptylocation.item", item("Empty Location", ""));
  add_item("blankname.item", item(" \t\u00a0", where + SEP + "blank"));
  add_item("numbers.item", "{\"DisplayName\": 5, \"InstallLocation\": \"y\"}");
  add_item("good.ITEM.txt", item("Wrong Name", where + SEP + "wrong"));
  add_item("good.item", item("Good", where + SEP + "good"));
  std::map<std::string, InstalledGame> expected = {{folder_key(where + SEP + "good"), {"Good", "epic"}}};
  EXPECT_EQ(as_map(build()), expected);
}

// Both locations give one key, so the second item replaces the first instead of adding an entry.
TEST_F(Inventory, TrailingSeparatorGivesTheSameKey) {
  const std::string where = path_to_utf8(temp_.path() / "Games" / "Void");
  add_item("a.item", item("First", where));
  add_item("b.item", item("Second", where + SEP));
  EXPECT_EQ(build().size(), 1u);
}

// With _IGNORED_DEFAULT, Spacewar, the redistributables and OBS Studio are dropped, while Proton
// and the runtime stay. The Epic title still matches despite its trademark sign.
TEST_F(Inventory, IgnoredTitlesAreDropped) {
  add_manifest(root(), "appmanifest_1.acf", manifest("Spacewar", "Spacewar"));
  add_manifest(root(), "appmanifest_2.acf", manifest("Steamworks Common Redistributables", "Steamworks Shared"));
  add_manifest(root(), "appmanifest_3.acf", manifest("Proton 8.0", "Proton 8.0"));
  add_manifest(root(), "appmanifest_4.acf", manifest("Steam Linux Runtime", "SteamLinuxRuntime"));
  add_item("a.item", item("OBS Studio\u2122", path_to_utf8(temp_.path() / "obs")));
  std::map<std::string, InstalledGame> expected = {
      {key_in(root(), "proton 8.0"), {"Proton 8.0", "steam"}},
      {key_in(root(), "steamlinuxruntime"), {"Steam Linux Runtime", "steam"}},
  };
  EXPECT_EQ(as_map(build(_IGNORED_DEFAULT)), expected);
}

// No Steam root with a missing Epic folder gives an empty inventory, and so does a root without
// steamapps.
TEST_F(Inventory, NeitherLauncherGivesNothing) {
  EXPECT_TRUE(_installed_games_from(std::nullopt, temp_.path() / "None", {}).empty());
  EXPECT_TRUE(build().empty());  // a Steam root without steamapps
}

// The Epic data folder sits under PROGRAMDATA, and under C:\ProgramData when the variable is
// unset.
TEST(EpicData, ProgramDataOrTheUsualFolder) {
  {
    testing::ScopedEnv env("PROGRAMDATA", "D:\\Data");
    EXPECT_EQ(_epic_data(), path_from_utf8("D:\\Data") / "Epic" / "EpicGamesLauncher" / "Data");
  }
  testing::ScopedEnv env("PROGRAMDATA", std::nullopt);
  EXPECT_EQ(_epic_data(), path_from_utf8("C:\\ProgramData") / "Epic" / "EpicGamesLauncher" / "Data");
}

// installed_games takes Epic items from the PROGRAMDATA-based folder and the ignore list from the
// profile config. The entry "MY TOOL" with a registered sign still drops "My Tool".
TEST(InstalledGames, EpicFolderFromTheEnvironmentAndTheSettingsIgnoreList) {
  testing::ScopedProfile scoped_profile;
  testing::TempDir temp;
  testing::ScopedEnv env("PROGRAMDATA", path_to_utf8(temp.path()));
  fs::path manifests = temp.path() / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
  testing::write_bytes(manifests / "a.item", item("Kept Game", path_to_utf8(temp.path() / "kept")));
  testing::write_bytes(manifests / "b.item", item("My Tool", path_to_utf8(temp.path() / "tool")));
  testing::write_bytes(profile().config_file, R"({"ignore": ["MY TOOL\u00ae"]})");
  GameInventory games = installed_games();
  std::vector<std::string> titles;
  for (const auto& [key, game] : games) titles.push_back(game.title);
  EXPECT_EQ(titles, std::vector<std::string>{"Kept Game"});
}

}  // namespace
}  // namespace taldrin
