/*
 * Checks which addresses is_web_address lets through to the browser opener.
 */
#include "platform/browser.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

TEST(Browser, OnlyWebAddressesGoToTheOpener) {
  // Mixed-case schemes pass; bare schemes, empty text, file paths, program paths, options, other
  // schemes and a leading blank do not.
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8765/", true},
      {"HTTPS://www.epicgames.com/id/login", true},
      {"http://", false},
      {"", false},
      {"file:///etc/passwd", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"--help", false},
      {"javascript:alert(1)", false},
      {" http://127.0.0.1/", false},
  };
  for (const auto& [url, web] : cases) EXPECT_EQ(is_web_address(url), web) << url;
}

}  // namespace
}  // namespace taldrin
