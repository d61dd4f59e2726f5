/*
 * Holds the parts of HTTP that do not depend on the transport: header lookup on HttpResponse, the
 * host an address connects to, and parsing raw header text into name and value pairs. Header names
 * are compared with std::tolower byte by byte, so only ASCII letters fold.
 */
#include "platform/http.h"

#include <algorithm>
#include <cctype>

namespace taldrin {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return "";
}

std::vector<std::string> HttpResponse::header_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) values.push_back(value);
  return values;
}

std::string http_host_of(std::string_view url) {
  // The transports read an address only up to a zero character; the host
  // behind it would not be the one checked here.
  if (url.find('\0') != std::string_view::npos) return "";
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return "";
  std::string scheme(url.substr(0, sep));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return "";
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // "user:password@" before the host names no host: the transports connect
  // to what follows the last "@".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority.front() == '[')
    return std::string(authority.substr(1, authority.find(']') - 1));
  // Drops a port after the last ':'; with no ':', rfind gives npos and the whole authority is
  // returned.
  return std::string(authority.substr(0, authority.rfind(':')));
}

HttpHeaders parse_header_lines(std::string_view text) {
  HttpHeaders headers;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    // A final line without '\n' is still read.
    start = end == std::string_view::npos ? text.size() : end + 1;
    size_t colon = line.find(':');
    // Empty lines have no colon and are skipped; names and values are trimmed of spaces, tabs and
    // '\r', so CRLF header text parses.
    if (line.starts_with("HTTP/") || colon == std::string_view::npos || colon == 0) continue;
    headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return headers;
}

}  // namespace taldrin
