/*
 * Tests Taldrin::_normalize on ASCII and Unicode white space and on its exact refusal message, and
 * checks that the constructor refuses blank addresses and keeps normalised ones. It also checks
 * that addresses no transport can use come back as TaldrinError with the bad-address prefix. Tests
 * that construct a Taldrin set up a ScopedProfile, because the constructor reads
 * profile().session_file.
 */
#include "server/taldrin.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace taldrin {
namespace {

TEST(Normalize, TrimsAndPutsHttpsInFront) {
  const std::pair<const char*, const char*> cases[] = {
      {"  taldrin.example.org///  ", "https://taldrin.example.org"},
      {"taldrin.example.org/gruppe/", "https://taldrin.example.org/gruppe"},
      {"http://127.0.0.1:8000/", "http://127.0.0.1:8000"},
      {"https://x.example", "https://x.example"},
      {"\thttp://x.example\n", "http://x.example"},
      {"x.example/ /", "https://x.example"},
  };
  for (const auto& [typed, normalised] : cases) EXPECT_EQ(Taldrin::_normalize(typed), normalised);
}

// Addresses pasted from a chat or a document bring no-break, ideographic or
// other Unicode spaces along.
TEST(Normalize, TrimsWhiteSpaceOfAnyScript) {
  const std::pair<const char*, const char*> cases[] = {
      {"taldrin.example.org\u00a0", "https://taldrin.example.org"},
      {"\u3000https://x.example/\u2003", "https://x.example"},
      {"\u205fx.example/\u00a0/\u0085", "https://x.example"},
      {"x.example/\u200b", "https://x.example/\u200b"},  // zero width space is no white space
  };
  // The zero width space case stays intact, trailing slash included, because the loop removes
  // slashes only when they end the text after trimming.
  for (const auto& [typed, normalised] : cases) EXPECT_EQ(Taldrin::_normalize(typed), normalised);
  // Only white space and slashes remain, so the loop empties the text and the blank error follows.
  EXPECT_THROW(Taldrin::_normalize("\u00a0/\u3000"), TaldrinError);
}

TEST(Normalize, BlankAddressIsRefused) {
  for (const char* blank : {"", "   ", "///", " // \n", " / / ", "/ /"}) {
    try {
      Taldrin::_normalize(blank);
      ADD_FAILURE() << "accepted '" << blank << "'";
    } catch (const TaldrinError& e) {
      EXPECT_STREQ(e.what(), "Bitte die Adresse der Taldrin-Instanz eintragen.");
    }
  }
}

TEST(Taldrin, ConstructorRefusesBlankAddressAndKeepsNormalisedOne) {
  testing::ScopedProfile profile;
  EXPECT_THROW(Taldrin("  "), TaldrinError);
  EXPECT_EQ(Taldrin("example.org/").server, "https://example.org");
}

// Addresses no transport can use become a TaldrinError, not a crash.
TEST(Taldrin, UnusableAddressGivesAClearMessage) {
  testing::ScopedProfile profile;
  // All three fail parse_url: a blank in the host, a port above 65535, and an empty host. The
  // error therefore comes from _send before any connection is attempted.
  for (const char* address : {"https://my server.de", "https://host:99999", "https://:80"}) {
    Taldrin client(address);
    try {
      client.ignored();
      ADD_FAILURE() << address;
    } catch (const TaldrinError& e) {
      // rfind with position 0 tests whether the message starts with this prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Ungültige Serveradresse: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace taldrin
