/*
 * Table-driven checks of find_quoted_value, wildcard_match and is_valid_utf8. Each failure prints
 * the input that caused it.
 */
#include "discovery/launcher_files.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

// Holds one lookup: the text, the key, whether an empty value is allowed, and the expected value.
struct QuotedCase {
  const char* text;
  const char* key;
  bool allow_empty;
  const char* value;  // nullptr: no match
};

TEST(LauncherFiles, QuotedValues) {
  // Texts are written as C++ literals, so the source "D:\\\\Lib" is D:\\Lib in the text and is
  // returned with both backslashes, since values are never unescaped.
  const QuotedCase cases[] = {
      {"\"name\"\t\t\"Garry's Mod\"", "name", true, "Garry's Mod"},
      {"\"name\"\n\t\"\"", "name", true, ""},
      {"\"path\"\t\t\"\"\n\"path\" \"D:\\\\Lib\"", "path", false, "D:\\\\Lib"},  // empty path skipped
      {"\"name\"\r\n\r\n  \"Multi line gap\"", "name", true, "Multi line gap"},
      {"\"name\"\u00a0\u3000\"Wide gap\"", "name", true, "Wide gap"},  // white space of any script
      {"\"Name\"\t\"Upper\"", "name", true, nullptr},                 // exact spelling only
      {"\"name\" {\n\"name\"\t\"Second\"", "name", true, "Second"},   // first full match
      {"\"installdir\"\t\t\"Half-Life \\\"2\\\"\"", "installdir", true, "Half-Life \\"},  // no escapes
      {"\"name\"\t\"unterminated", "name", true, nullptr},
      {"\"mypath\"\t\"x\"", "path", false, nullptr},
      {"\"userconfig\" { \"name\" \"Inner\" }", "name", true, "Inner"},  // nesting does not matter
  };
  for (const QuotedCase& c : cases) {
    auto match = find_quoted_value(c.text, c.key, c.allow_empty);
    if (c.value == nullptr) {
      EXPECT_FALSE(match.has_value()) << c.text;
    } else {
      // ASSERT ends the test before an absent match would be dereferenced.
      ASSERT_TRUE(match.has_value()) << c.text;
      EXPECT_EQ(match->value, c.value) << c.text;
    }
  }
}

TEST(LauncherFiles, Wildcards) {
  EXPECT_TRUE(wildcard_match("appmanifest_4000.acf", "appmanifest_", ".acf", false));
  EXPECT_TRUE(wildcard_match("appmanifest_.acf", "appmanifest_", ".acf", false));
  // The suffix must end the name, so a trailing ".bak" fails.
  EXPECT_FALSE(wildcard_match("appmanifest_4000.acf.bak", "appmanifest_", ".acf", false));
  EXPECT_FALSE(wildcard_match("AppManifest_4000.ACF", "appmanifest_", ".acf", false));
  EXPECT_TRUE(wildcard_match("AppManifest_4000.ACF", "appmanifest_", ".acf", true));
  EXPECT_FALSE(wildcard_match("appmanifest.acf", "appmanifest_", ".acf", true));
  // An empty prefix matches any start, and a name equal to the suffix alone still matches.
  EXPECT_TRUE(wildcard_match("2D5C.item", "", ".item", false));
  EXPECT_TRUE(wildcard_match(".item", "", ".item", false));
}

TEST(LauncherFiles, StrictUtf8) {
  // A literal U+FFFD is valid, unlike bytes that only decode to it.
  EXPECT_TRUE(is_valid_utf8("{\"DisplayName\": \"\u4f9d\u76d6\u4e4b\u4e66 \U0001F3AE \uFFFD\"}"));
  EXPECT_TRUE(is_valid_utf8("\xEF\xBB\xBF{}"));  // a byte-order mark is valid UTF-8
  EXPECT_FALSE(is_valid_utf8("Caf\xe9"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE4\xBE"));          // truncated
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

}  // namespace
}  // namespace taldrin
