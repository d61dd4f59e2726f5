/*
 * Sends a request through the given send function and follows redirect answers, rewriting method,
 * body and headers of the hop for each new address and dropping credentials when the host changes.
 */
#include "server/redirects.h"

#include <algorithm>
#include <cctype>

namespace taldrin {
namespace {

bool same_name(const std::string& a, const char* b) {
  const std::string_view other(b);
  // Case-insensitive and of equal length, so "cookie" matches "Cookie" but "Cookie2" does not.
  return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

void drop_headers(HttpHeaders& headers, std::initializer_list<const char*> names) {
  std::erase_if(headers, [&](const auto& h) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return same_name(h.first, n); });
  });
}

}  // namespace

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpResponse send_following_redirects(HttpHop hop,
                                      const std::function<HttpResponse(const HttpHop&)>& send) {
  // hops counts redirects already followed; the limit is checked only once a redirect is to be
  // followed, so at most MAX_REDIRECTS (10) are followed and an 11th throws too_many.
  for (int hops = 0;; ++hops) {
    HttpResponse response = send(hop);
    const std::string location = response.header("Location");
    // A redirect status without Location is returned as the final answer.
    if (!is_redirect_status(response.status) || location.empty()) return response;
    // Only 301 to 303 turn a POST into a body-less GET; a POST answered by 307 or 308, or any
    // other write, returns the redirect itself.
    if (hop.method == "POST" && response.status <= 303) {
      hop.method = "GET";
      hop.body.reset();
      drop_headers(hop.headers, {"Content-Type", "Content-Length"});
    } else if (hop.method != "GET" && hop.method != "HEAD") {
      return response;
    }
    if (hops >= MAX_REDIRECTS) throw RedirectError(RedirectError::Kind::too_many, location);
    const std::string next = resolve_location(hop.url, location);
    auto url = parse_url(next);
    if (!url) throw RedirectError(RedirectError::Kind::bad_address, next);
    // A token or cookie meant for one host is never handed to another.
    if (url->host != hop.url.host) drop_headers(hop.headers, {"Authorization", "Cookie"});
    // hop.headers carries over, so credentials once dropped stay off for every later hop, even one
    // back on the first host.
    hop.url = *url;
  }
}

}  // namespace taldrin
