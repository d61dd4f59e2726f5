#include "platform/browser.h"

#include <algorithm>
#include <cctype>

namespace taldrin {
namespace {

constexpr std::string_view WEB_SCHEMES[] = {"http://", "https://"};

}  // namespace

bool is_web_address(std::string_view url) {
  for (std::string_view scheme : WEB_SCHEMES) {
    if (url.size() <= scheme.size()) continue;
    bool same = std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
      // Only the address side is lowered; the scheme constants are already lowercase, and a
      // leading blank fails the match.
      return a == std::tolower(static_cast<unsigned char>(b));
    });
    if (same) return true;
  }
  return false;
}

}  // namespace taldrin
