/*
 * Checks that setting an existing folder key replaces its game in place, keeping its first
 * position.
 */
#include "discovery/game_inventory.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(GameInventory, ReplacingKeepsTheFirstPlace) {
  GameInventory games;
  games.set("c:\\a", {"A", "steam"});
  games.set("c:\\b", {"B", "steam"});
  games.set("c:\\a", {"A Epic", "epic"});
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].first, "c:\\a");
  EXPECT_EQ(games[0].second, (InstalledGame{"A Epic", "epic"}));
  EXPECT_EQ(games.position("c:\\b"), 1u);
  EXPECT_EQ(games.position("c:\\c"), GameInventory::npos);
  // Each key, such as c:\\a, is four bytes, since the escaped backslash is one character.
  EXPECT_EQ(games.longest_key(), 4u);
}

}  // namespace
}  // namespace taldrin
