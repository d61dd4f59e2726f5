#include "discovery/unicode_text.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

struct LowerCase {
  const char* text;
  const char* lower;
};

TEST(UnicodeLower, FullMappingOfEveryScript) {
  const LowerCase cases[] = {
      {"C:\\Program Files (x86)\\Steam", "c:\\program files (x86)\\steam"},
      {"\u0130", "i\u0307"},                         // dotted capital I: two characters
      {"\u212A\u212B", "k\u00e5"},                   // Kelvin and Angstrom signs
      {"\u00c9T\u00c9", "\u00e9t\u00e9"},
      {"\u1E9E\u00df", "\u00df\u00df"},              // capital sharp s; small one stays
      {"\u01C4\u01C5\u01C6", "\u01C6\u01C6\u01C6"},  // DZ with caron: capital, title, small
      {"\u0410\u0411\u0412", "\u0430\u0431\u0432"},  // Cyrillic
      {"\u10A0", "\u2D00"},                          // Georgian
      {"\U00010400", "\U00010428"},                  // Deseret, beyond 16 bits
      {"\uFF21", "\uFF41"},                          // fullwidth A
      {"\u4E2D\u6587", "\u4E2D\u6587"},              // no case
      {"\xe9", "\uFFFD"},                            // invalid byte
  };
  for (const LowerCase& c : cases) EXPECT_EQ(unicode_lower_utf8(c.text), c.lower) << c.text;
}

TEST(UnicodeLower, CapitalSigmaTakesFinalFormAtAWordsEnd) {
  const LowerCase cases[] = {
      {"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3", "\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C2"},
      {"\u03A3", "\u03C3"},                 // nothing cased before it
      {"A\u03A3", "a\u03C2"},
      {"A\u03A3B", "a\u03C3b"},
      {"A\u03A3 B", "a\u03C2 b"},
      {"A.\u03A3", "a.\u03C2"},             // "." is skipped before it
      {"A\u03A3.B", "a\u03C3.b"},           // and after it
      {"1\u03A3", "1\u03C3"},               // a digit is not cased
  };
  for (const LowerCase& c : cases) EXPECT_EQ(unicode_lower_utf8(c.text), c.lower) << c.text;
}

TEST(UnicodeText, WordCharactersAreLettersNumbersAndUnderscore) {
  const char32_t words[] = {U'a', U'Z', U'0', U'_', 0xDF, 0x3A9, 0x4E2D, 0x669, 0xFF19, 0x216B, 0xBD, 0x10428};
  const char32_t others[] = {U' ', U'\'', U'-', U'.', 0x2019, 0x307, 0xA0, 0x2122, 0xFFFD, 0x1F3AE};
  for (char32_t c : words) EXPECT_TRUE(is_word_char(c)) << static_cast<unsigned>(c);
  for (char32_t c : others) EXPECT_FALSE(is_word_char(c)) << static_cast<unsigned>(c);
}

TEST(UnicodeText, TrimRemovesWhiteSpaceOfEveryScript) {
  EXPECT_EQ(trim_white_space(" \t\u3000\u00a0Void Bastards\u2003\r\n"), "Void Bastards");
  EXPECT_EQ(trim_white_space("A \u00a0 B"), "A \u00a0 B");
  EXPECT_EQ(trim_white_space("\u2028 \u0085"), "");
  EXPECT_EQ(trim_white_space("\u200BX"), "\u200BX");  // zero width space is not white space
}

TEST(UnicodeText, Utf8RoundTrip) {
  const std::string text = "A\u00e9\u4E2D\U0001F3AE";
  EXPECT_EQ(decode_utf8(text), U"A\u00e9\u4E2D\U0001F3AE");
  EXPECT_EQ(encode_utf8(decode_utf8(text)), text);
  EXPECT_EQ(decode_utf8("\xC0\xAF\xED\xA0\x80"), std::u32string(5, 0xFFFD));  // overlong, surrogate
}

// The titles and codes Epic sends are trimmed the same way.
TEST(UnicodeText, TrimRemovesAsciiAndUnicodeSpaceAtTheEndsOnly) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"  Fall Guys \t\r\n", "Fall Guys"},
      {"\xC2\xA0" "Alan Wake 2" "\xE3\x80\x80", "Alan Wake 2"},  // no-break and ideographic space
      {"a  b", "a  b"},
      {" \n ", ""},
      {"\xC3\xA9", "\xC3\xA9"},  // é is no space
      {"Hades\xE2\x81\x9F", "Hades"},  // medium mathematical space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace taldrin
