/*
 * Pins the exact text of both written forms and what json_parse rejects, comparing whole output
 * strings.
 */
#include "common/json_form.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(JsonFormTest, OneLineUsesSpacedSeparatorsAndKeepsOrder) {
  // The keys are out of alphabetical order, so the expected text shows that ordered_json keeps
  // insertion order.
  Json v = Json::parse(R"({"b": 1, "a": [1, 2, {"x": null}], "c": {}, "d": [], "e": true})");
  EXPECT_EQ(json_line(v), R"({"b": 1, "a": [1, 2, {"x": null}], "c": {}, "d": [], "e": true})");
}

TEST(JsonFormTest, IndentedFormHasNoFinalLineBreak) {
  Json v = Json::parse(R"({"ignore": ["A", "B"], "server": "https://x", "n": {}, "m": {"k": []}})");
  // The '/' characters of the URL come out unescaped, and empty containers stay on their key's
  // line.
  EXPECT_EQ(json_indented(v),
            "{\n  \"ignore\": [\n    \"A\",\n    \"B\"\n  ],\n  \"server\": \"https://x\",\n"
            "  \"n\": {},\n  \"m\": {\n    \"k\": []\n  }\n}");
  EXPECT_EQ(json_indented(Json::object()), "{}");
}

TEST(JsonFormTest, EscapesEverythingOutsideAscii) {
  struct Case { std::string in, out; };
  // The inputs are raw UTF-8 bytes; the expected outputs are escape text with lowercase hex.
  const Case cases[] = {
      {"M\xC3\xBCller", R"("M\u00fcller")"},                  // ü
      {"\xF0\x9F\x8E\xAE", R"("\ud83c\udfae")"},              // U+1F3AE as a surrogate pair
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},                                   // DEL is ASCII and stays
      {"\xE2\x80\x94", R"("\u2014")"},                        // em dash
      {"\xFF", R"("\ufffd")"},                                // undecodable byte
  };
  for (const auto& c : cases) EXPECT_EQ(json_line(Json(c.in)), c.out) << c.in;
}

TEST(JsonFormTest, NumbersAsNlohmannWritesThem) {
  EXPECT_EQ(json_line(Json::parse(R"({"s": 3600, "neg": -1, "f": 1.5})")),
            R"({"s": 3600, "neg": -1, "f": 1.5})");
}

TEST(JsonFormTest, ParseRejectsBomAndGarbage) {
  EXPECT_FALSE(json_parse("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(json_parse("{"));
  EXPECT_FALSE(json_parse(""));
  ASSERT_TRUE(json_parse(R"({"a": "\u00fc"})"));
  EXPECT_EQ((*json_parse(R"({"a": "\u00fc"})"))["a"], "\xC3\xBC");
}

}  // namespace
}  // namespace taldrin
