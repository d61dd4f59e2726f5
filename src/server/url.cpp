/*
 * Parses http and https addresses into scheme, lowercase host, numeric port and request target,
 * and writes them back as text. parse_url splits off the scheme, drops the fragment, hands the
 * authority to split_authority and rejects targets that contain blanks or control bytes. Url::text
 * leaves out the scheme's default port and brackets IPv6 hosts. resolve_location returns absolute
 * locations unchanged, gives scheme-relative ones the base scheme, and otherwise replaces the
 * base's target.
 */
#include "server/url.h"

#include <algorithm>
#include <cctype>

namespace taldrin {
namespace {

constexpr int HTTP_PORT = 80;
constexpr int HTTPS_PORT = 443;
constexpr int MAX_PORT = 65535;

std::string lower(std::string s) {
  // Each byte is passed to std::tolower as an unsigned char, so bytes of non-ASCII names do not
  // become negative arguments.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Host names: letters, digits, "-", ".", "_" and bytes of non-ASCII names.
bool usable_host_name(const std::string& host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80;
  });
}

bool usable_ipv6(const std::string& host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
}

std::optional<int> parse_port(const std::string& text) {
  // At most five digits keeps std::stoi far from overflow; the range check then refuses "0" and
  // values such as "99999".
  if (text.empty() || text.size() > 5) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  int port = std::stoi(text);
  if (port < 1 || port > MAX_PORT) return std::nullopt;
  return port;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port"; false when unusable.
bool split_authority(const std::string& authority, Url& url) {
  // Without brackets the last colon splits host from port, so "h:8080" gives host "h" and port
  // "8080". An unbracketed IPv6 address fails, because ':' is not allowed in a host name.
  std::string host = authority, port;
  bool v6 = false;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    // After "]" only nothing or ":port" may follow.
    if (!after.empty() && after.front() != ':') return false;
    if (!after.empty()) port = after.substr(1);
    v6 = true;
  } else if (auto colon = authority.rfind(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  host = lower(host);
  if (v6 ? !usable_ipv6(host) : !usable_host_name(host)) return false;
  url.host = host;
  // An empty port, as in "h:", keeps the scheme's default port that parse_url set before this
  // call.
  if (port.empty()) return true;
  auto number = parse_port(port);
  if (!number) return false;
  url.port = *number;
  return true;
}

// The folder part of a path: everything up to and including its last "/".
std::string folder_of(const std::string& path) {
  // For example, "/api/auth/login" gives "/api/auth/", and a path without any slash gives "/".
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "/" : path.substr(0, slash + 1);
}

}  // namespace

std::string Url::path() const { return target.substr(0, target.find('?')); }

std::string Url::text() const {
  // Host names cannot contain ':', so a host with one came from brackets and is bracketed again.
  std::string host_text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  int default_port = secure() ? HTTPS_PORT : HTTP_PORT;
  // For example, https on 443 prints no port, while http on 8000 prints ":8000".
  std::string port_text = port == default_port ? "" : ":" + std::to_string(port);
  return scheme + "://" + host_text + port_text + target;
}

std::optional<Url> parse_url(const std::string& text) {
  auto sep = text.find("://");
  if (sep == std::string::npos) return std::nullopt;
  Url url;
  url.scheme = lower(text.substr(0, sep));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string rest = text.substr(sep + 3);
  // The fragment is cut off before the authority is found, so "#" never reaches the host or the
  // target.
  rest = rest.substr(0, rest.find('#'));
  auto end = rest.find_first_of("/?");
  std::string authority = rest.substr(0, end);
  // The default port is set before split_authority, which overwrites it only when the authority
  // names a port.
  url.port = url.secure() ? HTTPS_PORT : HTTP_PORT;
  if (!split_authority(authority, url)) return std::nullopt;
  url.target = end == std::string::npos ? "/" : rest.substr(end);
  if (url.target.front() == '?') url.target = "/" + url.target;
  bool clean = std::none_of(url.target.begin(), url.target.end(),
                            [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
  if (!clean) return std::nullopt;
  return url;
}

std::string resolve_location(const Url& base, const std::string& location) {
  if (location.find("://") != std::string::npos &&
      location.find("://") < location.find_first_of("/?#"))
    return location;
  if (location.rfind("//", 0) == 0) return base.scheme + ":" + location;
  Url resolved = base;
  // An empty location resolves to the base address itself.
  if (location.empty()) return resolved.text();
  if (location.front() == '/') {
    resolved.target = location;
  } else if (location.front() == '?') {
    // A location of only a query keeps the base path and replaces its query.
    resolved.target = base.path() + location;
  } else {
    // Any other location is joined to the base path's folder: base "/a/b" and location "c" give
    // "/a/c".
    resolved.target = folder_of(base.path()) + location;
  }
  return resolved.text();
}

}  // namespace taldrin
