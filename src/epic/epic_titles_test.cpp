/*
 * Drives is_epic_game with parsed JSON items that cover the rule's edge cases: exact and
 * case-sensitive paths, "addons" in either position, and malformed category lists. It also shows
 * that sorted_titles orders titles by raw UTF-8 bytes.
 */
#include "epic/epic_titles.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(EpicTitlesTest, GameRuleNeedsExactlyGamesAndNoAddons) {
  struct Case { const char* item; bool game; };
  // Only exact "games" counts; "games/edition", "Games", a bare string entry, an object instead of
  // an array and a numeric path all fail.
  const Case cases[] = {
      {R"({"categories": [{"path": "games"}]})", true},
      {R"({"categories": [{"path": "applications"}, {"path": "games"}]})", true},
      {R"({"categories": [{"path": "games"}, {"path": "addons"}]})", false},
      {R"({"categories": [{"path": "addons"}, {"path": "games"}]})", false},
      {R"({"categories": [{"path": "games/edition"}]})", false},
      {R"({"categories": [{"path": "Games"}]})", false},
      {R"({"categories": ["games", {"path": "games"}]})", true},  // non-objects ignored
      {R"({"categories": ["games"]})", false},
      {R"({"categories": {"path": "games"}})", false},
      {R"({"categories": [{"path": 1}]})", false},
      {R"({})", false},
      {R"([])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_epic_game(Json::parse(c.item)), c.game) << c.item;
}

TEST(EpicTitlesTest, DistinctTitlesSortByCodePoint) {
  // Uppercase ASCII sorts before lowercase, and 'Ä' begins with byte 0xC3, above every ASCII byte,
  // so "Ärger" comes last.
  EpicTitles titles{"alpha", "Zeta", "\xC3\x84rger", "Beta"};  // Ärger after the ASCII letters
  EXPECT_EQ(sorted_titles(titles),
            (std::vector<std::string>{"Beta", "Zeta", "alpha", "\xC3\x84rger"}));
}

}  // namespace
}  // namespace taldrin
