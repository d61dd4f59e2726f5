// The session cookie file (LWP "Set-Cookie3" lines): the reader, the header
// word splitter, and the store's load. What was read and is written again
// must read back the same.
#include <cstdint>

#include "server/lwp_cookie_file.h"
#include "support/fuzz_env.h"

using namespace taldrin;

namespace {

bool same(const Cookie& a, const Cookie& b) {
  return a.name == b.name && a.value == b.value && a.domain == b.domain && a.path == b.path &&
         a.port == b.port && a.secure == b.secure && a.expires == b.expires &&
         a.path_spec == b.path_spec && a.domain_dot == b.domain_dot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  split_header_words(text);
  if (auto cookies = parse_lwp_file(text)) {
    auto again = parse_lwp_file(format_lwp_file(*cookies));
    if (!again || again->size() != cookies->size()) __builtin_trap();
    for (size_t i = 0; i < cookies->size(); ++i)
      if (!same((*cookies)[i], (*again)[i])) __builtin_trap();
  }
  static const auto file = fuzz::fresh_folder("cookies") / "session.txt";
  fuzz::write_bytes(file, text);
  CookieJar jar;
  jar.load(file, 1700000000);
  return 0;
}
