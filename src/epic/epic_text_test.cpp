/*
 * Checks the text helpers of epic_text.h against tables of inputs and expected outputs: the three
 * percent encodings, the base64 form of a client-credential pair, and which inputs the lenient
 * base64 decoder accepts or refuses.
 */
#include "epic/epic_text.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(EpicTextTest, PercentEncodingsDifferOnlyInSlashAndBlank) {
  // Each row is one input with its three expected encodings: unreserved characters pass through
  // all three, '/' survives only in keep_slash, a blank becomes '+' only in form, and '+', '"',
  // '%' and non-ASCII bytes are always escaped.
  struct Case { std::string in, full, keep_slash, form; };
  const Case cases[] = {
      {"aZ09-_.~", "aZ09-_.~", "aZ09-_.~", "aZ09-_.~"},
      {"https://x/y?a=b&c", "https%3A%2F%2Fx%2Fy%3Fa%3Db%26c", "https%3A//x/y%3Fa%3Db%26c",
       "https%3A%2F%2Fx%2Fy%3Fa%3Db%26c"},
      {"a b+c", "a%20b%2Bc", "a%20b%2Bc", "a+b%2Bc"},
      {"\xC3\xBC", "%C3%BC", "%C3%BC", "%C3%BC"},  // ü as its two UTF-8 bytes
      {"\"%", "%22%25", "%22%25", "%22%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode_full(c.in), c.full) << c.in;
    EXPECT_EQ(percent_encode_keep_slash(c.in), c.keep_slash) << c.in;
    EXPECT_EQ(form_encode(c.in), c.form) << c.in;
  }
}

TEST(EpicTextTest, ClientCredentialsEncodeToEightyEightCharacters) {
  // The pair is 32 + 1 + 32 = 65 bytes, which is 21 full groups of three plus two bytes, so the
  // output is 22 × 4 = 88 characters and the last group "ff" becomes "ZmY=" with one fill sign.
  std::string creds(32, 'a');
  creds += ":" + std::string(32, 'f');
  auto encoded = base64_encode(creds);
  EXPECT_EQ(encoded.size(), 88u);
  EXPECT_EQ(encoded.substr(84), "ZmY=");
  EXPECT_EQ(base64_decode_lenient(encoded), creds);
}

TEST(EpicTextTest, LenientDecodingSkipsForeignCharacters) {
  struct Case { std::string in; std::optional<std::string> out; };
  // Blanks, line breaks and '*' are skipped before decoding; a fill sign ends the data, so
  // anything after it or a third '=' is refused.
  const Case cases[] = {
      {"aGVsbG8=", "hello"},
      {"aGVs\r\nbG8=", "hello"},
      {"aG Vs*bG8", "hello"},           // no fill at all is accepted
      {"", ""},
      {"aGVsbG8=x", std::nullopt},      // data after the fill
      {"aGVsb", std::nullopt},          // one stray character cannot be a byte
      {"aGVsbG8===", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode_lenient(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace taldrin
