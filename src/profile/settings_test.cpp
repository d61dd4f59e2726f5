#include "profile/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "profile/profile_dir.h"
#include "support/test_env.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

struct SaveCase {
  const char* name;
  // nullopt leaves no config file at all, which load_unlocked treats like an empty object.
  std::optional<std::string> stored;  // nullopt: no file
  std::vector<std::pair<std::string, Json>> pairs;
  std::string written;
};

TEST(SettingsTest, SaveMergesIntoStoredObjectAndWritesExactForm) {
  // In "existing keys keep their place", username is set before server in the pairs. The written
  // object still keeps server first, because assigning to an existing key keeps its slot.
  const SaveCase cases[] = {
      {"new keys go after the stored ones",
       R"({"ignore": ["Solitaire"]})",
       {{"server", "https://t.example"}, {"username", "anna"}},
       "{\n  \"ignore\": [\n    \"Solitaire\"\n  ],\n  \"server\": \"https://t.example\",\n"
       "  \"username\": \"anna\"\n}"},
      {"existing keys keep their place",
       R"({"server": "http://a", "username": "u", "ignore": [], "x": {}})",
       {{"username", "v"}, {"server", "http://b"}},
       "{\n  \"server\": \"http://b\",\n  \"username\": \"v\",\n  \"ignore\": [],\n  \"x\": {}\n}"},
      {"null is skipped, for stored and for new keys",
       R"({"username": "u"})",
       {{"username", nullptr}, {"server", nullptr}},
       "{\n  \"username\": \"u\"\n}"},
      {"the empty string is stored in place",
       R"({"pending_notice": {"version": "1.9.1", "notes": "", "from": "1.9.0"}, "server": "s"})",
       {{"pending_notice", ""}},
       "{\n  \"pending_notice\": \"\",\n  \"server\": \"s\"\n}"},
      {"non-ASCII becomes escapes, astral as surrogate pair",
       "{\"ignore\": [\"M\xC3\xBCller \xF0\x9F\x8E\xAE\"]}",
       {{"username", "J\xC3\xBCrgen"}},
       "{\n  \"ignore\": [\n    \"M\\u00fcller \\ud83c\\udfae\"\n  ],\n  \"username\": \"J\\u00fcrgen\"\n}"},
      {"missing file", std::nullopt, {{"server", "s"}}, "{\n  \"server\": \"s\"\n}"},
      {"byte-order mark counts as empty",
       "\xEF\xBB\xBF{\"ignore\": [\"A\"]}",
       {{"server", "s"}, {"username", "u"}},
       "{\n  \"server\": \"s\",\n  \"username\": \"u\"\n}"},
      {"invalid JSON counts as empty", "{\"ignore\": [", {{"server", "s"}}, "{\n  \"server\": \"s\"\n}"},
      {"invalid UTF-8 counts as empty", "{\"ignore\": [\"\xFF\"]}", {{"server", "s"}},
       "{\n  \"server\": \"s\"\n}"},
      {"a list at the top counts as empty", "[1, 2]", {{"server", "s"}}, "{\n  \"server\": \"s\"\n}"},
      {"no pairs rewrites the stored object", R"({"a":1,"b":[1,{"c":null}]})", {},
       "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    {\n      \"c\": null\n    }\n  ]\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a fresh ScopedProfile. Otherwise "missing file" would find the file the
    // previous case wrote.
    testing::ScopedProfile scoped;
    // The bytes are written as given, so the byte-order mark and the invalid UTF-8 reach the
    // parser unchanged.
    if (c.stored) write_bytes(profile().config_file, *c.stored);
    save_config(c.pairs);
    EXPECT_EQ(read_bytes(profile().config_file), c.written);
  }
}

TEST(SettingsTest, LoadGivesAnObjectOrEmpty) {
  struct Case { const char* name; std::optional<std::string> stored; Json expected; };
  const Case cases[] = {
      {"missing file", std::nullopt, Json::object()},
      {"valid object", R"({"server": "s", "ignore": ["A"]})",
       Json{{"server", "s"}, {"ignore", Json::array({"A"})}}},
      {"byte-order mark", "\xEF\xBB\xBF{\"server\": \"s\"}", Json::object()},
      {"cut off", "{\"server\": ", Json::object()},
      {"empty file", "", Json::object()},
      {"string at the top", "\"s\"", Json::object()},
      {"null at the top", "null", Json::object()},
  };
  // All load cases share one profile, so each case first removes the file; this keeps each case
  // independent of the ones before it.
  testing::ScopedProfile scoped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(profile().config_file);
    if (c.stored) write_bytes(profile().config_file, *c.stored);
    const Json loaded = load_config();  // read afresh each time: the file changes between cases
    EXPECT_TRUE(loaded.is_object());
    EXPECT_EQ(loaded, c.expected);
  }
}

TEST(SettingsTest, SavedValuesLoadBackUnchanged) {
  testing::ScopedProfile scoped;
  const Json notice = {{"version", "2.0.0"}, {"notes", "Neu: \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x80\x94 \xF0\x9F\x8E\xAE"}, {"from", "1.9.0"}};
  save_config({{"pending_notice", notice}});
  EXPECT_EQ(load_config()["pending_notice"], notice);
}

TEST(SettingsTest, FailedWriteIsIgnored) {
  testing::ScopedProfile scoped;
  // With a folder at the config path, replace_file fails. save_config drops that result, so
  // nothing throws and the next load still yields an empty object.
  fs::create_directories(profile().config_file);  // a folder where the file belongs
  EXPECT_NO_THROW(save_config({{"server", "s"}}));
  EXPECT_TRUE(fs::is_directory(profile().config_file));
  EXPECT_EQ(load_config(), Json::object());
}

// Thread 2's save 14 gives "k2_14", so each of the 60 saves uses a key of its own.
std::string key_of(int thread, int save) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "k%d_%d", thread, save);
  return buf;
}

// Each save is a load, merge and write under _settings_lock. Without it, two threads could load
// the same state, and the later write would drop the other's key.
TEST(SettingsTest, ConcurrentSaversKeepEachOthersKeys) {
  constexpr int THREADS = 4, SAVES = 15;
  testing::ScopedProfile scoped;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < SAVES; ++i)
        save_config({{key_of(t, i), i}});
    });
  for (auto& t : threads) t.join();
  const Json loaded = load_config();
  // 4 threads times 15 saves give 60 keys; a lost update would make the count smaller.
  EXPECT_EQ(loaded.size(), size_t{THREADS * SAVES});
  for (int t = 0; t < THREADS; ++t)
    for (int i = 0; i < SAVES; ++i)
      EXPECT_EQ(loaded.value(key_of(t, i), -1), i);
}

}  // namespace
}  // namespace taldrin
