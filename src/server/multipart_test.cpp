/*
 * Checks the upload body byte for byte for several title lists and for broken UTF-8, and the form
 * and freshness of boundaries.
 */
#include "server/multipart.h"

#include <gtest/gtest.h>

#include <regex>

namespace taldrin {
namespace {

// The part start for boundary "B", shared by every expected body.
const std::string HEAD =
    "--B\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"epic_games.txt\"\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n";

TEST(EpicUploadBody, IsExactlyTheFormOfOneTextFile) {
  // A multibyte title, two titles, an empty middle title giving a blank line, and no titles giving
  // empty file content.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"Pok\xC3\xA9mon \xE2\x80\x94 Edition"}, "Pok\xC3\xA9mon \xE2\x80\x94 Edition"},
      {{"Alan Wake", "Control"}, "Alan Wake\nControl"},
      {{"A", "", "C"}, "A\n\nC"},
      {{}, ""},
  };
  for (const auto& [titles, content] : cases)
    EXPECT_EQ(epic_upload_body("B", titles), HEAD + content + "\r\n--B--\r\n");
}

TEST(EpicUploadBody, BrokenUtf8IsReplacedNotSentRaw) {
  EXPECT_EQ(epic_upload_body("B", {"Bad\xFF"}), HEAD + "Bad\xEF\xBF\xBD\r\n--B--\r\n");
}

TEST(Boundary, IsFreshRandomHexEachTime) {
  const std::regex form("----Taldrin[0-9a-f]{24}");
  std::string first = make_boundary(), second = make_boundary();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  // Two calls must differ, since each takes new random bytes.
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace taldrin
