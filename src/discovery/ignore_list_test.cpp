/*
 * Tests the three sources of the ignore list: the defaults, the player entries in the settings
 * file, and the server set, including its concurrent replacement. The fixture gives each test its
 * own profile and empties the process-wide server set afterwards.
 */
#include "discovery/ignore_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "profile/profile_dir.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

// Restores the process-wide server list after each test.
class IgnoreList : public ::testing::Test {
 protected:
  // Without this reset, a server set from one test would carry into the next.
  void TearDown() override { _IGNORED_FROM_SERVER.replace({}); }
  void write_config(const std::string& json) { testing::write_bytes(profile().config_file, json); }
  testing::ScopedProfile profile_;
};

std::set<std::string> with_defaults(std::set<std::string> extra) {
  extra.insert(_IGNORED_DEFAULT.begin(), _IGNORED_DEFAULT.end());
  return extra;
}

TEST_F(IgnoreList, DefaultsWithoutSettings) {
  EXPECT_EQ(_IGNORED_DEFAULT.size(), 13u);
  EXPECT_EQ(ignored_titles(), _IGNORED_DEFAULT);
  EXPECT_TRUE(ignored_titles().count("steamworks common redistributables"));
  EXPECT_TRUE(ignored_titles().count("spacewar"));
  // The versioned Proton title is not in the defaults, which hold only "proton".
  EXPECT_FALSE(ignored_titles().count("proton 8 0"));
  EXPECT_FALSE(ignored_titles().count("steam linux runtime"));
}

TEST_F(IgnoreList, PlayerEntriesAreNormalisedAndBlankOnesSkipped) {
  // Normalising drops the trademark sign, so "OBS Studio™" becomes a default that is already
  // present; the three blank entries add nothing.
  write_config(R"({"ignore": ["OBS Studio\u2122", "Cool Tool\u00ae", "", "   ", "\u3000\t", "My Launcher"]})");
  EXPECT_EQ(ignored_titles(), with_defaults({"cool tool", "my launcher"}));
}

TEST_F(IgnoreList, EntryNormalisingToNothingIgnoresEmptyTitles) {
  write_config(R"({"ignore": ["Deluxe Edition"]})");
  // Normalising removes "Deluxe Edition" entirely, so the empty title joins the set.
  EXPECT_TRUE(ignored_titles().count(""));
}

TEST_F(IgnoreList, OtherValuesGiveNoPlayerEntries) {
  const char* configs[] = {
      R"({"ignore": null})",   R"({"ignore": false})",  R"({"ignore": "Tool"})",
      R"({"ignore": {"a": "Tool"}})", R"({"ignore": []})", R"([1, 2])", "not json",
  };
  for (const char* config : configs) {
    write_config(config);
    EXPECT_EQ(ignored_titles(), _IGNORED_DEFAULT) << config;
  }
  // Elements that are not strings are passed over, while the string among them still counts.
  write_config(R"({"ignore": [1, null, "Tool", ["x"]]})");
  EXPECT_EQ(ignored_titles(), with_defaults({"tool"}));
}

TEST_F(IgnoreList, ChangedSettingsTakeEffectAtTheNextCall) {
  write_config(R"({"ignore": ["First"]})");
  EXPECT_TRUE(ignored_titles().count("first"));
  write_config(R"({"ignore": ["Second"]})");
  EXPECT_FALSE(ignored_titles().count("first"));
  EXPECT_TRUE(ignored_titles().count("second"));
}

TEST_F(IgnoreList, ServerListIsReplacedWholeAndTakenAsSent) {
  EXPECT_TRUE(_IGNORED_FROM_SERVER.get()->empty());
  _IGNORED_FROM_SERVER.replace({"server tool", "Not Normalised"});
  // Server titles are taken as sent, without normalising.
  EXPECT_EQ(ignored_titles(), with_defaults({"server tool", "Not Normalised"}));
  _IGNORED_FROM_SERVER.replace({});
  EXPECT_EQ(ignored_titles(), _IGNORED_DEFAULT);
}

TEST_F(IgnoreList, ReadersSeeWholeSetsWhileItIsReplaced) {
  const std::set<std::string> small = {"a"}, large = {"b", "c", "d", "e"};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Alternates between sets of different sizes, so a reader that caught a half-built set would
    // see neither one.
    for (int i = 0; i < 2000; ++i) _IGNORED_FROM_SERVER.replace(i % 2 ? small : large);
    stop = true;
  });
  int mixed = 0;
  while (!stop) {
    auto seen = _IGNORED_FROM_SERVER.get();
    // The empty check allows for the empty set that is in place before the writer's first replace.
    if (!seen->empty() && *seen != small && *seen != large) ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace taldrin
