// One HTTP or HTTPS request over a fresh connection, nothing more: no
// redirects are followed and no cookies are kept (the server client does
// both itself). HTTPS checks the server's certificate and host name against
// the system's trusted certificates; the system's proxy settings apply.
// libcurl on Linux, WinHTTP on Windows.
#pragma once
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace taldrin {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // an http or https address with a host
  HttpHeaders headers;
  std::optional<std::string> body;
  // Limit for connecting and for each wait on the server.
  std::chrono::milliseconds wait_limit{30000};
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // every header line of the final answer, in order
  std::string body;

  // The first header of that name (case-insensitive); "" when absent.
  std::string header(std::string_view name) const;
  // Every header of that name, in order (all Set-Cookie values, say).
  std::vector<std::string> header_values(std::string_view name) const;
};

// The request could not be carried out (name resolution, refused or lost
// connection, TLS, time-out). `what()` is a short German reason for the player.
class HttpTransportError : public std::runtime_error {
 public:
  explicit HttpTransportError(const std::string& reason) : std::runtime_error(reason) {}
};

// Sends the request and reads the whole answer. Throws HttpTransportError;
// std::invalid_argument for an address that is not http(s) with a host.
HttpResponse http_send(const HttpRequest& request);

// The host of an http or https address ("" when it has none); the address
// is checked with it before anything is sent.
std::string http_host_of(std::string_view url);

// Reads "Name: value" lines (a status line and empty lines are passed over).
HttpHeaders parse_header_lines(std::string_view text);

}  // namespace taldrin
