/*
 * Keeps cookies in one vector, in insertion order, guarded by mutex_. Every public method takes
 * the lock, and set_locked is the shared replace step that expects its caller to hold it. take
 * parses Set-Cookie values, header_for filters and orders the cookies that fit, and save and load
 * move unexpired cookies to and from the LWP text file.
 */
#include "server/cookie_jar.h"

#include <algorithm>
#include <chrono>

#include "platform/files.h"
#include "server/lwp_cookie_file.h"
#include "server/set_cookie.h"

namespace taldrin {

std::int64_t unix_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Erasing every namesake before appending keeps at most one cookie per name, domain and path. It
// also moves a replaced cookie to the end, so header_for treats it as the newest.
void CookieJar::set_locked(Cookie cookie) {
  std::erase_if(cookies_, [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  cookies_.push_back(std::move(cookie));
}

void CookieJar::take(const Url& url, const std::vector<std::string>& set_cookie_values,
                     std::int64_t now) {
  std::lock_guard lock(mutex_);
  for (const auto& header : set_cookie_values) {
    auto cookie = parse_set_cookie(header, url, now);
    if (!cookie) continue;
    // The expiry is read before the move; set_locked appends the cookie last, so pop_back removes
    // exactly it and leaves only its namesake's removal.
    bool expired = cookie->expired(now);
    set_locked(std::move(*cookie));
    if (expired) cookies_.pop_back();  // an expired cookie only removes its namesake
  }
}

std::string CookieJar::header_for(const Url& url, std::int64_t now) const {
  std::vector<const Cookie*> fitting;
  std::lock_guard lock(mutex_);
  for (const auto& c : cookies_)
    if (cookie_fits(c, url, now)) fitting.push_back(&c);
  // Longer paths first; among equal paths the older cookie first.
  std::stable_sort(fitting.begin(), fitting.end(),
                   [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
  std::string header;
  for (const Cookie* c : fitting) {
    if (!header.empty()) header += "; ";
    header += c->name + "=" + c->value;
  }
  return header;
}

void CookieJar::set(Cookie cookie) {
  std::lock_guard lock(mutex_);
  set_locked(std::move(cookie));
}

std::vector<Cookie> CookieJar::cookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

void CookieJar::clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

bool CookieJar::save(const std::filesystem::path& file, std::int64_t now) const {
  std::lock_guard lock(mutex_);
  std::vector<Cookie> keep;
  std::copy_if(cookies_.begin(), cookies_.end(), std::back_inserter(keep),
               [&](const Cookie& c) { return !c.expired(now); });
  return replace_file(file, format_lwp_file(keep), /*owner_only=*/true);
}

bool CookieJar::load(const std::filesystem::path& file, std::int64_t now) {
  // The file is read and parsed before the lock is taken, so a slow read does not hold up other
  // users of the jar.
  auto text = read_file(file);
  if (!text) return false;
  auto cookies = parse_lwp_file(*text);
  if (!cookies) return false;
  std::lock_guard lock(mutex_);
  for (auto& c : *cookies)
    if (!c.expired(now)) set_locked(std::move(c));
  return true;
}

}  // namespace taldrin
