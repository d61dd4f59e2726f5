// The LWP cookie file ("#LWP-Cookies-2.0", one "Set-Cookie3:" line per
// cookie) as libwww-perl's HTTP::Cookies and Python's LWPCookieJar write it,
// so a session file moves between them and this program unchanged.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/cookie_jar.h"

namespace taldrin {

// The whole file: the header line and one line per cookie, each ending in "\n".
std::string format_lwp_file(const std::vector<Cookie>& cookies);

// One "Set-Cookie3: ..." line without its line end.
std::string format_lwp_line(const Cookie& cookie);

// Reads the cookies of a file (expired ones included; the store drops them).
// Nullopt when the first line is not "#LWP-Cookies-" with a version such as
// "2.0". Lines that are not "Set-Cookie3:" lines are passed over.
std::optional<std::vector<Cookie>> parse_lwp_file(std::string_view text);

// Splits a header of "name=value; flag; other="quoted \" value"" groups, a
// group ending at ",". A value without "=" is nullopt.
using HeaderWords = std::vector<std::pair<std::string, std::optional<std::string>>>;
std::vector<HeaderWords> split_header_words(std::string_view text);

}  // namespace taldrin
