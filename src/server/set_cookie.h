// Reading of one Set-Cookie header value into a stored cookie, by the usual
// cookie rules: the Domain attribute must fit the answering host, a missing
// Path defaults to the request's folder, Max-Age wins over Expires.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "server/cookie_jar.h"
#include "server/url.h"

namespace taldrin {

// The cookie `header` sets for an answer from `url`; nullopt when the rules
// refuse it (a name that is empty or not a token, a domain the host does not
// belong to). Further attributes are kept only when the session file can
// hold them unchanged.
std::optional<Cookie> parse_set_cookie(std::string_view header, const Url& url, std::int64_t now);

// True when `cookie` may be sent with a request to `url`.
bool cookie_fits(const Cookie& cookie, const Url& url, std::int64_t now);

}  // namespace taldrin
