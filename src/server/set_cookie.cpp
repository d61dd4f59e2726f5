/*
 * Turns a Set-Cookie header received from a URL into a Cookie with its path, expiry and domain
 * decided, and cookie_fits decides whether a stored Cookie goes with a request. Names and
 * attributes the session file could not hold, or would read back as its own flags, are dropped
 * while parsing. For each request the expiry, domain, path, secure flag and port are checked in
 * turn.
 */
#include "server/set_cookie.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "server/cookie_time.h"

namespace taldrin {
namespace {

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A token of the HTTP rules: what the session file can hold unquoted.
bool is_token(const std::string& s) {
  static constexpr std::string_view SPECIALS = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || SPECIALS.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// The session file's own flag words: an attribute of that name would turn
// into the flag when the file is read again.
bool is_file_word(const std::string& key) {
  return key == "path_spec" || key == "port_spec" || key == "domain_dot" || key == "discard";
}

bool is_ip_address(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;  // IPv6
  return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isdigit(c) || c == '.';
  });
}

// The folder of the request path, without its final "/" ("/" at the top).
std::string default_path(const std::string& request_path) {
  auto slash = request_path.rfind('/');
  // "/a/b/c" gives "/a/b", "/a/" gives "/a", "/a" gives "/", and an empty or relative path gives
  // "/".
  if (request_path.empty() || request_path.front() != '/' || slash == 0) return "/";
  return request_path.substr(0, slash);
}

std::optional<std::int64_t> parse_max_age(const std::string& text, std::int64_t now) {
  if (text.empty()) return std::nullopt;
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size() ||
      !std::all_of(text.begin() + start, text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  // A negative age gives time 0; more than 12 digits is capped at now + 999999999999 without
  // stoll, which keeps the sum from overflowing. "-" alone or "1x" is no number and is ignored.
  if (start == 1 || text.size() > 12) return start == 1 ? 0 : now + 999999999999LL;
  long long seconds = std::stoll(text);
  // "3600" at now 1000 gives 4600; "0" gives 0.
  return seconds <= 0 ? 0 : now + seconds;
}

// Sets the cookie's domain from the Domain attribute; false when the host
// does not belong to it.
bool apply_domain(Cookie& c, const std::optional<std::string>& attribute, const Url& url) {
  const std::string& host = url.host;
  if (!attribute) {
    c.domain = host;
    return true;
  }
  std::string d = lower(*attribute);
  // A leading dot is remembered in domain_dot and stripped for the checks.
  c.domain_dot = !d.empty() && d.front() == '.';
  if (c.domain_dot) d.erase(0, 1);
  // A Domain naming the host itself when that is an address or a dotless name keeps the cookie
  // host-only, without leading dot.
  if (d == host && (is_ip_address(host) || d.find('.') == std::string::npos)) {
    c.domain = host;  // an address or a single name: host-only
    return true;
  }
  bool inside = host == d || (host.size() > d.size() && host.ends_with("." + d));
  if (!inside || is_ip_address(host) || d.find('.') == std::string::npos) return false;
  c.domain = "." + d;
  return true;
}

bool domain_fits(const Cookie& c, const std::string& host) {
  std::string domain = lower(c.domain);
  if (domain.empty()) return false;
  // Without leading dot the cookie is host-only and must match exactly; ".example.org" fits
  // example.org and a.example.org but not badexample.org.
  if (domain.front() != '.') return host == domain;
  std::string bare = domain.substr(1);
  return host == bare || host.ends_with(domain);
}

bool path_fits(const std::string& cookie_path, const std::string& request_path) {
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  // Reached only when the request path is longer, so the index is in range; "/api" fits "/api/x"
  // but not "/apix".
  return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

bool port_fits(const std::optional<std::string>& ports, int port) {
  // No port list lets every port through; otherwise entries are comma-separated and trimmed, so
  // "80, 8080" fits 8080.
  if (!ports || ports->empty()) return true;
  size_t start = 0;
  while (start <= ports->size()) {
    size_t comma = ports->find(',', start);
    std::string one = trim(ports->substr(start, comma - start));
    if (one == std::to_string(port)) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::optional<Cookie> parse_set_cookie(std::string_view header, const Url& url, std::int64_t now) {
  size_t semi = header.find(';');
  std::string_view pair = header.substr(0, semi);
  size_t eq = pair.find('=');
  // Without '=' in the first part there is no cookie.
  if (eq == std::string_view::npos) return std::nullopt;
  Cookie c;
  c.name = trim(pair.substr(0, eq));
  c.value = trim(pair.substr(eq + 1));
  // A name the session file could not hold would come back as other words.
  if (!is_token(c.name)) return std::nullopt;

  std::optional<std::string> domain;
  std::optional<std::int64_t> expires, max_age;
  c.path = default_path(url.path());
  // Each later ';'-separated part is an attribute; a later Path or readable Expires replaces an
  // earlier one.
  while (semi != std::string_view::npos) {
    size_t next = header.find(';', semi + 1);
    std::string_view item = header.substr(semi + 1, next == std::string_view::npos ? next : next - semi - 1);
    semi = next;
    size_t ieq = item.find('=');
    std::string name = trim(item.substr(0, ieq));
    std::optional<std::string> value;
    if (ieq != std::string_view::npos) value = trim(item.substr(ieq + 1));
    std::string key = lower(name);
    if (name.empty()) continue;
    if (key == "expires") {
      // An unreadable date is ignored rather than refusing the cookie.
      if (auto t = parse_cookie_date(value.value_or(""))) expires = t;
    } else if (key == "max-age") {
      if (auto t = parse_max_age(value.value_or(""), now)) max_age = t;
    } else if (key == "domain") {
      if (value && !value->empty()) domain = value;
    } else if (key == "path") {
      // A Path not starting with '/' falls back to the request's folder and clears path_spec.
      bool usable = value && !value->empty() && value->front() == '/';
      c.path = usable ? *value : default_path(url.path());
      c.path_spec = usable;
    } else if (key == "secure") {
      c.secure = true;
    } else if (key == "comment") {
      c.comment = value;
    } else if (key == "commenturl") {
      c.commenturl = value;
    } else if (key != "version" && key != "port" && is_token(name) && !is_file_word(key)) {
      std::erase_if(c.rest, [&](const auto& r) { return lower(r.first) == key; });
      c.rest.emplace_back(name, value);
    }
  }
  // Max-Age wins over Expires whatever their order in the header.
  c.expires = max_age ? max_age : expires;
  // A Domain the host does not belong to refuses the whole cookie.
  if (!apply_domain(c, domain, url)) return std::nullopt;
  return c;
}

bool cookie_fits(const Cookie& c, const Url& url, std::int64_t now) {
  // Secure cookies go only with secure URLs; the port list is checked against url.port.
  return !c.expired(now) && domain_fits(c, url.host) && path_fits(c.path, url.path()) &&
         (!c.secure || url.secure()) && port_fits(c.port, url.port);
}

}  // namespace taldrin
