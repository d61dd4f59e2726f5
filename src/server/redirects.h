// The redirect rules every request of the program follows, for the server
// client and for the reads from Epic alike: a redirect answer to a GET is
// followed; a POST answered by 301, 302 or 303 is asked again at the new
// address as a GET without body (as browsers do); any other redirect of a
// write is the final answer, an HTTP error for the caller.
#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/http.h"
#include "server/url.h"

namespace taldrin {

inline constexpr int MAX_REDIRECTS = 10;

// One hop of a request: the address and what is sent there.
struct HttpHop {
  Url url;
  std::string method;
  HttpHeaders headers;
  std::optional<std::string> body;
};

// A chain of redirects that cannot be followed; the caller words the message.
class RedirectError : public std::runtime_error {
 public:
  enum class Kind { bad_address, too_many };
  RedirectError(Kind kind, const std::string& target)
      : std::runtime_error(target), kind(kind), target(target) {}
  Kind kind;
  std::string target;  // the address that could not be used (bad_address)
};

bool is_redirect_status(int status);

// Sends `hop` with `send` and follows redirects by the rules above; returns
// the final answer. Credentials in `hop.headers` (Authorization, Cookie) are
// not carried to another host. Throws RedirectError.
HttpResponse send_following_redirects(HttpHop hop,
                                      const std::function<HttpResponse(const HttpHop&)>& send);

}  // namespace taldrin
