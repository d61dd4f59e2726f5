// The checks every request to the control server passes before it is routed.
// Any web page the player visits can send requests to 127.0.0.1, and a
// rebound DNS name can even read the answers; so a request must name this
// server in its Host header, a POST from a browser must come from the page's
// own origin, and bodies stay small. Any local program of any account can
// reach the port as well: so every request but the page shell must carry the
// server's per-run key, which only the player's own processes hold.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace taldrin {

class ControlGate;

constexpr std::uint64_t MAX_BODY_BYTES = 64 * 1024;

// The head of a request as far as the checks need it; absent headers are nullopt.
struct RequestHead {
  std::string method;
  std::string target;
  std::optional<std::string> host;
  std::optional<std::string> origin;
  std::optional<std::string> sec_fetch_site;
  std::optional<std::string> key;  // X-Taldrin-Key
  std::optional<std::uint64_t> content_length;
};

// The refusal's status (403 or 413) for a request the server must not
// serve; nullopt when it may be routed. Only GET of the page shell "/" and
// the ticket trade (which the route checks itself) go without the key.
std::optional<unsigned> refusal_status(const RequestHead& head, const ControlGate& gate);

}  // namespace taldrin
