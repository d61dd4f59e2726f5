/*
 * Checks that sanitize_utf8 replaces each rejected byte by U+FFFD and keeps valid text, and that
 * UTF-8 survives the round trip through wide strings and filesystem paths.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(TextTest, SanitizeReplacesEveryMalformedSequence) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"plain", "plain"},
      {"M\xC3\xBCller", "M\xC3\xBCller"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                      // truncated
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_utf8(c.in), c.out);
}

TEST(TextTest, WideRoundTripKeepsAstralCharacters) {
  // Mixes one-, two-, three- and four-byte sequences; the last needs a surrogate pair where
  // wchar_t is 16 bits.
  const std::string s = "Spiel \xC3\xBC \xF0\x9F\x8E\xAE \xE4\xBE\x9D";
  EXPECT_EQ(wide_to_utf8(utf8_to_wide(s)), s);
  EXPECT_EQ(path_to_utf8(path_from_utf8(s)), s);
}

}  // namespace
}  // namespace taldrin
