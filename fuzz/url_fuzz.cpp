// Addresses: the server address rule (what the player types), the split of
// http(s) addresses, redirect targets resolved against an answering address,
// and the host check of the transport. A split address written out again
// must split the same.
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "platform/http.h"
#include "server/taldrin.h"
#include "server/url.h"
#include "support/fuzz_env.h"

using namespace taldrin;

namespace {

const Url BASE{"https", "taldrin.example.org", 8443, "/api/me/library?x=1"};

bool same(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.target == b.target;
}

void check_round_trip(const std::string& text) {
  auto url = parse_url(text);
  if (!url) return;
  if (url->target.empty() || url->target.front() != '/') __builtin_trap();
  auto again = parse_url(url->text());
  if (!again || !same(*url, *again)) __builtin_trap();
  url->path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(fuzz::as_text(data, size));
  check_round_trip(text);
  http_host_of(text);
  check_round_trip(resolve_location(BASE, text));
  try {
    std::string server = Taldrin::_normalize(text);
    if (server.empty() || server.back() == '/') __builtin_trap();
    check_round_trip(server + "/api/auth/me");
  } catch (const TaldrinError&) {
  }
  return 0;
}
