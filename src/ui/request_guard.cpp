/*
 * Decides whether a parsed request head may be routed, checking in a fixed order the Host, then
 * Origin and Sec-Fetch-Site for POSTs, then the key, then the declared body size, and returning
 * the first refusal's status.
 */
#include "ui/request_guard.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "ui/control_gate.h"
#include "window/control_key.h"

namespace taldrin {
namespace {

constexpr unsigned FORBIDDEN = 403;
constexpr unsigned TOO_LARGE = 413;
constexpr std::array<const char*, 3> OWN_HOSTS = {"127.0.0.1", "localhost", "[::1]"};
constexpr std::array<const char*, 2> OWN_ORIGIN_HOSTS = {"127.0.0.1", "localhost"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

template <size_t N>
bool names_this_server(const std::string& value, const std::array<const char*, N>& hosts,
                       const std::string& prefix, std::uint16_t port) {
  const std::string given = lower(value);
  return std::any_of(hosts.begin(), hosts.end(), [&](const char* host) {
    // Exact match after lowering: with port 51234, "LocalHost:51234" passes, while a Host without
    // the port or with another port fails.
    return given == prefix + host + ":" + std::to_string(port);
  });
}

// The page shell carries no secret; the ticket trade is how the page gets one.
bool needs_no_key(const RequestHead& head) {
  // Key-free GETs are only the bare shell, with or without a query string; "/state" still needs
  // the key.
  if (head.method == "GET") return head.target == "/" || head.target.starts_with("/?");
  return head.method == "POST" && head.target.starts_with(KEY_ROUTE);
}

}  // namespace

std::optional<unsigned> refusal_status(const RequestHead& head, const ControlGate& gate) {
  const std::uint16_t port = gate.port();
  if (!head.host || !names_this_server(*head.host, OWN_HOSTS, "", port)) return FORBIDDEN;
  if (head.method == "POST") {
    // The program's own callers send no Origin; a browser always does on a POST.
    if (head.origin && !names_this_server(*head.origin, OWN_ORIGIN_HOSTS, "http://", port))
      return FORBIDDEN;
    if (head.sec_fetch_site && lower(*head.sec_fetch_site) == "cross-site") return FORBIDDEN;
  }
  if (!needs_no_key(head) && !(head.key && gate.key_matches(*head.key))) return FORBIDDEN;
  // Size comes last, so a request without the key gets 403 even with a huge Content-Length; the
  // bound is 65536 bytes.
  if (head.content_length && *head.content_length > MAX_BODY_BYTES) return TOO_LARGE;
  return std::nullopt;
}

}  // namespace taldrin
