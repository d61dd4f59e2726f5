#include "platform/http.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {
using namespace std::string_view_literals;

// The host every check of an address relies on must be the one the
// transports connect to.
TEST(HttpHostOf, IsTheHostTheTransportConnectsTo) {
  const std::pair<std::string_view, const char*> cases[] = {
      {"https://taldrin.example/api", "taldrin.example"},
      {"HTTP://127.0.0.1:8123", "127.0.0.1"},
      {"http://[::1]:9/x", "::1"},
      {"http://127.0.0.1:80@evil.example/", "evil.example"},
      {"http://anna:pw@127.0.0.1:4711/show", "127.0.0.1"},
      {"http://anna@localhost:4711", "localhost"},
      {"http://evil.example/@127.0.0.1", "evil.example"},
      {"http://evil.example#@127.0.0.1", "evil.example"},
      {"ftp://127.0.0.1/", ""},
      {"http://evil.example\0@127.0.0.1/"sv, ""},
      {"127.0.0.1:4711", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(http_host_of(url), host) << url;
}

}  // namespace
}  // namespace taldrin
