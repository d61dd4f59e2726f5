// Splitting of the http and https addresses the client sends to, and the
// resolution of a redirect's Location against the address that answered.
#pragma once
#include <optional>
#include <string>

namespace taldrin {

struct Url {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case; an IPv6 literal without brackets
  int port = 0;        // the explicit port, else 80 or 443
  std::string target;  // path and query, beginning with "/"

  std::string path() const;  // target without the query
  bool secure() const { return scheme == "https"; }
  std::string text() const;  // the address written out again
};

// Nullopt unless `text` is an http or https address with a usable host
// (and, when given, a port from 1 to 65535). A fragment is dropped.
std::optional<Url> parse_url(const std::string& text);

// The absolute address a Location header names, seen from `base`
// (absolute, scheme-relative, absolute-path or relative references).
std::string resolve_location(const Url& base, const std::string& location);

}  // namespace taldrin
