// Set-Cookie headers of the server's answers. The first line of an input is
// the answering address, every further line one header value. The store
// takes them, and what it saves to the session file it must load again.
#include <cstdint>
#include <vector>

#include "server/cookie_jar.h"
#include "server/set_cookie.h"
#include "support/fuzz_env.h"

using namespace taldrin;

namespace {

constexpr std::int64_t NOW = 1700000000;
const Url FALLBACK{"https", "taldrin.example.org", 443, "/api/auth/login"};

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines = lines_of(fuzz::as_text(data, size));
  Url url = parse_url(lines.front()).value_or(FALLBACK);
  lines.erase(lines.begin());
  for (const auto& line : lines)
    if (auto cookie = parse_set_cookie(line, url, NOW)) cookie_fits(*cookie, url, NOW);

  CookieJar jar;
  jar.take(url, lines, NOW);
  std::string header = jar.header_for(url, NOW);
  static const auto file = fuzz::fresh_folder("set-cookie") / "session.txt";
  if (!jar.save(file, NOW)) __builtin_trap();
  CookieJar again;
  if (!again.load(file, NOW) || again.header_for(url, NOW) != header) __builtin_trap();
  return 0;
}
