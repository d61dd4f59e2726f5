/*
 * Checks the number sequences read from version texts, covering leading zeros, overlong runs,
 * texts without digits and empty or absent input, and which candidates count as newer than a
 * running "1.9.0".
 */
#include "update/version_order.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

using Tuple = std::vector<std::uint64_t>;

TEST(VersionOrder, ReadsEveryRunOfDigits) {
  const std::pair<std::optional<std::string_view>, Tuple> cases[] = {
      {"1.9.0", {1, 9, 0}},
      {"v1.10-beta3", {1, 10, 3}},
      {"2", {2}},
      {"007.0010", {7, 10}},
      {"keine Ziffern", {}},
      {"", {0}},
      {std::nullopt, {0}},
      {"99999999999999999999999.1", {UINT64_MAX, 1}},
  };
  for (const auto& [text, tuple] : cases) EXPECT_EQ(_version_tuple(text), tuple) << text.value_or("(absent)");
}

TEST(VersionOrder, NewerThanTheRunningVersion) {
  const std::pair<std::string_view, bool> cases[] = {
      {"1.9.0", false}, {"1.9", false},      {"1.8.99", false}, {"", false}, {"0", false},
      {"beta", false},  {"1.9.0.1", true},   {"1.10", true},    {"2", true},
      {"1.10.0", true}, {"1.9.0-beta3", true}, {"V 1.9.1", true},
  };
  // Equal sequences are not newer, so "1.9.0" gives false against itself, while "1.9.0-beta3"
  // reads as 1, 9, 0, 3 and is newer.
  for (const auto& [candidate, newer] : cases)
    EXPECT_EQ(is_newer_version(candidate, "1.9.0"), newer) << candidate;
  // A text without digits is older than every version, the empty one included.
  EXPECT_TRUE(is_newer_version("0", "ohne"));
}

}  // namespace
}  // namespace taldrin
