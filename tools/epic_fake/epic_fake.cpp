// The fake's HTTP side: a Boost.Beast listener on 127.0.0.1 that reads one
// request per connection, records it and answers with handle()'s reply.
#include "epic_fake.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>

namespace taldrin::fake {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Deadline set on each connection's stream: if reading the request or writing the reply is not
// done within 20 seconds, the pending operation fails and its handler returns.
constexpr std::chrono::seconds CONNECTION_LIMIT{20};
constexpr const char* LOOPBACK = "127.0.0.1";

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so callers can test both
// digits of an escape before using them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes '+' to a space and %XX to that byte, so "a%2Cb+c" becomes "a,b c"; a '%' without two
// valid hex digits after it is copied as it is.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on '&' and drops empty parts, so "a=1&&b" gives ("a","1") and ("b",""); a part without
// '=' gets an empty value, and duplicates stay in their order.
std::vector<std::pair<std::string, std::string>> split_pairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  // The loop runs while start <= size so the last part is read; after it, start becomes size + 1
  // and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (!part.empty()) {
      size_t eq = part.find('=');
      pairs.emplace_back(unescape(part.substr(0, eq)),
                         eq == std::string::npos ? "" : unescape(part.substr(eq + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

// Shared by the read and write handlers through a shared_ptr, so the stream, buffer and messages
// live until the last handler has finished.
struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::response<http::string_body> response;
};

}  // namespace

std::map<std::string, std::string> decode_form(const std::string& text) {
  std::map<std::string, std::string> form;
  // emplace keeps the first value of a repeated name: "a=1&a=2" gives a=1.
  for (auto& [name, value] : split_pairs(text)) form.emplace(name, value);
  return form;
}

std::vector<std::string> query_values(const std::string& target, const std::string& name) {
  std::vector<std::string> values;
  // Only the text after the first '?' is parsed; a target without '?' gives no values.
  size_t q = target.find('?');
  if (q == std::string::npos) return values;
  for (auto& [key, value] : split_pairs(target.substr(q + 1)))
    if (key == name) values.push_back(value);
  return values;
}

struct EpicFake::Server {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

EpicFake::EpicFake(const std::string& client_id, const std::string& client_secret,
                   unsigned short port)
    : client_id_(client_id), client_secret_(client_secret), server_(std::make_unique<Server>()) {
  // Binding and listening happen before the thread starts, so port_ holds the chosen port even
  // when 0 was passed.
  tcp::endpoint endpoint(asio::ip::make_address(LOOPBACK), port);
  server_->acceptor.open(endpoint.protocol());
  server_->acceptor.bind(endpoint);
  server_->acceptor.listen();
  port_ = server_->acceptor.local_endpoint().port();
  // The first accept is queued before io.run() starts, so run() has work and does not return at
  // once.
  serve();
  thread_ = std::thread([this] { server_->io.run(); });
}

EpicFake::~EpicFake() {
  asio::post(server_->io, [this] {
    boost::system::error_code ec;
    server_->acceptor.close(ec);
  });
  // Stopping the context and joining the thread keeps any handler from running once the members
  // are destroyed.
  server_->io.stop();
  thread_.join();
}

std::string EpicFake::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void EpicFake::serve() {
  server_->acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    // Any accept error ends the chain, because serve() is then not called again.
    if (ec) return;  // closed
    auto conn = std::make_shared<Connection>(std::move(socket));
    conn->stream.expires_after(CONNECTION_LIMIT);
    http::async_read(conn->stream, conn->buffer, conn->request,
                     [this, conn](boost::system::error_code read_ec, size_t) {
      // On a read error or timeout the connection is dropped without calling handle() or writing a
      // reply.
      if (read_ec) return;
      const auto& req = conn->request;
      FakeRequest seen{std::string(req.method_string()), std::string(req.target()),
                       std::string(req[http::field::authorization]),
                       std::string(req[http::field::content_type]),
                       std::string(req[http::field::cookie]), req.body(), {}};
      // Only this exact content type is decoded; one that carries a charset parameter leaves form
      // empty.
      if (seen.content_type == "application/x-www-form-urlencoded") seen.form = decode_form(seen.body);
      Reply reply = handle(seen);
      auto& res = conn->response;
      res.version(req.version());
      res.result(static_cast<http::status>(reply.status));
      res.set(http::field::content_type, reply.content_type);
      if (!reply.location.empty()) res.set(http::field::location, reply.location);
      // One request per connection: after the write, the socket is shut down both ways and any
      // error is ignored.
      res.keep_alive(false);
      res.body() = reply.body;
      res.prepare_payload();
      http::async_write(conn->stream, res, [conn](boost::system::error_code, size_t) {
        boost::system::error_code ignored;
        conn->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
    });
    // The next accept is queued at once, without waiting for this request, so several connections
    // can be in progress on the one io thread.
    serve();
  });
}

}  // namespace taldrin::fake
