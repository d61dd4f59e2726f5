// The cookie store of the server client: the usual cookie rules (host-only and
// domain cookies, path, secure, expiry and Max-Age, replacement by name,
// domain and path) and the session cookie file in the LWP "Set-Cookie3" form
// that libwww-perl and Python's LWPCookieJar read and write.
// One lock guards every read, change and save, so threads may share a store.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/url.h"

namespace taldrin {

// One stored cookie in the LWP model. A domain beginning with "." is a domain
// cookie (it fits the domain and its sub-domains); without it the cookie is
// host-only.
struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  std::optional<std::string> port;  // comma-separated ports the cookie is bound to
  bool path_spec = false;           // the answer named a path
  bool port_spec = false;
  bool domain_dot = false;          // the answer wrote the domain with a leading dot
  bool secure = false;
  std::optional<std::int64_t> expires;  // seconds since the epoch (UTC); none: session cookie
  std::optional<std::string> comment;
  std::optional<std::string> commenturl;
  // Further attributes as given (HttpOnly, SameSite, ...), kept but unused.
  std::vector<std::pair<std::string, std::optional<std::string>>> rest;
  std::string version = "0";

  bool expired(std::int64_t now) const { return expires && *expires <= now; }
};

// Seconds since the epoch, now.
std::int64_t unix_now();

class CookieJar {
 public:
  CookieJar() = default;
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Takes the Set-Cookie header values of one answer from `url`; a value
  // the rules refuse is passed over. An expired cookie removes its namesake.
  void take(const Url& url, const std::vector<std::string>& set_cookie_values,
            std::int64_t now = unix_now());
  // The Cookie header for a request to `url`, "" when no cookie fits.
  std::string header_for(const Url& url, std::int64_t now = unix_now()) const;

  // Adds a cookie, replacing one of the same name, domain and path.
  void set(Cookie cookie);
  std::vector<Cookie> cookies() const;
  void clear();

  // Writes every unexpired cookie, session cookies included, to `file`
  // (owner-only from the first byte, replaced whole). False on failure.
  bool save(const std::filesystem::path& file, std::int64_t now = unix_now()) const;
  // Adds the unexpired cookies of `file`. False when the file is missing,
  // unreadable or not a cookie file; cookies read before a fault stay.
  bool load(const std::filesystem::path& file, std::int64_t now = unix_now());

 private:
  void set_locked(Cookie cookie);

  mutable std::mutex mutex_;
  std::vector<Cookie> cookies_;
};

}  // namespace taldrin
