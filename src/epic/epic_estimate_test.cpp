/*
 * Tests the estimated Epic library read from a launcher data folder: real fixtures (a catalogue
 * cache and item manifests) copied into a temporary folder, synthetic caches and manifests full of
 * malformed entries, and the lookup of the folder under PROGRAMDATA. Each test builds its folder,
 * calls _epic_library_from or epic_library, and compares the sorted title list. The first two
 * tests use the real fixtures; the rest write every file themselves.
 */
#include "epic/epic_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "epic/epic_text.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;

fs::path real_epic() { return testing::real_fixtures_dir() / "epic"; }

// A launcher data folder holding the real catalogue cache (in `form`) and the
// three real item manifests.
void build_real_data(const fs::path& data, const std::string& cache) {
  // The cache is written exactly as given, so an empty or truncated string becomes a file with
  // just that content.
  testing::write_bytes(data / "Catalog" / "catcache.bin", cache);
  // Only .item files are copied into Manifests, under their own names; the cache fixture in the
  // same folder is not copied there.
  for (auto& entry : fs::directory_iterator(real_epic()))
    if (entry.path().extension() == ".item")
      testing::write_bytes(data / "Manifests" / entry.path().filename(),
                           testing::read_bytes(entry.path()));
}

bool contains(const std::vector<std::string>& list, const std::string& title) {
  return std::find(list.begin(), list.end(), title) != list.end();
}

TEST(EpicEstimateTest, RealLauncherDataGivesCacheGamesAndFinishedInstalls) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  std::string cache = testing::read_bytes(real_epic() / "catcache.derived-from-rai-pal.bin");
  ASSERT_FALSE(cache.empty());
  std::string wrapped;  // the same text broken into CRLF lines of 76 characters
  for (size_t i = 0; i < cache.size(); i += 76) wrapped += cache.substr(i, 76) + "\r\n";
  // Both forms must give the identical list, so CRLF line breaks inside the cache text must not
  // change what is read.
  for (const auto& form : {cache, wrapped}) {
    testing::TempDir dir;
    build_real_data(dir.path(), form);
    auto titles = _epic_library_from(dir.path());
    EXPECT_EQ(titles.size(), 75u);  // 73 games of the cache and two installed games
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
    EXPECT_EQ(titles.front(), "A Christmas Carol VR");
    EXPECT_TRUE(contains(titles, "A Total War Saga: TROY"));
    EXPECT_TRUE(contains(titles, "Void Bastards"));
    EXPECT_TRUE(contains(titles, "The Spectrum Retreat"));
    EXPECT_FALSE(contains(titles, "Unreal Tournament"));  // install not finished
    EXPECT_FALSE(contains(titles, "Fortnite"));           // namespace "fn"
    EXPECT_FALSE(contains(titles, "Unreal Engine"));      // no game
  }
}

// Each case spoils only the cache while the real manifests stay, so the result is exactly the two
// finished installs: no cache title survives any of these caches, and a bad cache never costs the
// manifest names.
TEST(EpicEstimateTest, BrokenCacheKeepsManifestNames) {
  TALDRIN_NEEDS_REAL_FIXTURES();
  std::string cache = testing::read_bytes(real_epic() / "catcache.derived-from-rai-pal.bin");
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"cut short", cache.substr(0, cache.size() / 2)},
      {"not base64 JSON", "bm90IGpzb24="},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    build_real_data(dir.path(), c.bytes);
    EXPECT_EQ(_epic_library_from(dir.path()),
              (std::vector<std::string>{"The Spectrum Retreat", "Void Bastards"}))
        << c.what;
  }
}

// Traced: " Hades " is trimmed and merges with the second "Hades"; "fn" and "ue" are skipped; the
// addons item and the blank title fall out; the string entry is passed over; Zork and abzu remain,
// with "abzu" last because byte order puts capitals first.
TEST(EpicEstimateTest, CacheAndManifestEdgeCases) {
  testing::TempDir dir;
  Json items = Json::parse(R"([
    {"title": " Hades ", "namespace": "a", "categories": [{"path": "games"}]},
    {"title": "Hades", "namespace": "b", "categories": [{"path": "games"}]},
    {"title": "Fortnite", "namespace": "fn", "categories": [{"path": "games"}]},
    {"title": "Kit", "namespace": "ue", "categories": [{"path": "games"}]},
    {"title": "DLC", "namespace": "c", "categories": [{"path": "games"}, {"path": "addons"}]},
    {"title": "  ", "namespace": "d", "categories": [{"path": "games"}]},
    "not an item",
    {"title": "Zork", "namespace": "e", "categories": [{"path": "games"}]},
    {"title": "abzu", "namespace": "e", "categories": [{"path": "games"}]}
  ])");
  // Like the real file, the cache is base64 of JSON text.
  testing::write_bytes(dir.path() / "Catalog" / "catcache.bin", base64_encode(json_line(items)));
  auto manifests = dir.path() / "Manifests";
  // Manifest names are trimmed; a missing bIsIncompleteInstall counts as finished (NoFlag), while
  // true (Half), a non-string name, broken JSON, an array, a non-.item file and the BOM-prefixed
  // file all leave no title.
  testing::write_bytes(manifests / "a.item", R"({"DisplayName": " Control ", "bIsIncompleteInstall": false})");
  testing::write_bytes(manifests / "b.item", R"({"DisplayName": "Half", "bIsIncompleteInstall": true})");
  testing::write_bytes(manifests / "c.item", R"({"DisplayName": "NoFlag"})");
  testing::write_bytes(manifests / "d.item", R"({"DisplayName": 5})");
  testing::write_bytes(manifests / "e.item", "{broken");
  testing::write_bytes(manifests / "f.item", R"(["Array"])");
  testing::write_bytes(manifests / "g.txt", R"({"DisplayName": "Other file"})");
  testing::write_bytes(manifests / "h.item", "\xEF\xBB\xBF{\"DisplayName\": \"With BOM\"}");
  EXPECT_EQ(_epic_library_from(dir.path()),
            (std::vector<std::string>{"Control", "Hades", "NoFlag", "Zork", "abzu"}));
}

TEST(EpicEstimateTest, NothingThereGivesAnEmptyList) {
  testing::TempDir dir;
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(_epic_library_from(dir.path() / "missing").empty());
  fs::create_directories(dir.path() / "Catalog" / "catcache.bin");  // a folder, not a file
  // A folder where catcache.bin should be is passed over, and with no Manifests folder nothing is
  // found.
  EXPECT_TRUE(_epic_library_from(dir.path()).empty());
}

TEST(EpicEstimateTest, ReadsTheLauncherFolderUnderProgramData) {
  testing::TempDir dir;
  testing::ScopedEnv programdata("PROGRAMDATA", path_to_utf8(dir.path()));
  testing::write_bytes(dir.path() / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests" / "x.item",
                       R"({"DisplayName": "Installed", "bIsIncompleteInstall": false})");
  // epic_library finds the manifest under PROGRAMDATA/Epic/EpicGamesLauncher/Data, the folder the
  // test points the variable at.
  EXPECT_EQ(epic_library(), (std::vector<std::string>{"Installed"}));
}

}  // namespace
}  // namespace taldrin
