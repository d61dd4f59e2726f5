/*
 * Runs a blocking loopback HTTP server: the constructor binds a free port and starts an accept
 * thread, and each accepted connection gets a detached thread that reads one request, records it
 * under a lock, answers it through the handler and closes. Impl is held by shared_ptr, so detached
 * connection threads keep it alive after the receiver is destroyed. The destructor sets the stop
 * flag and connects to itself to wake the blocked accept.
 */
#include "support/http_receiver.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>

namespace taldrin::testing {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct HttpReceiver::Impl {
  Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::atomic<bool> stopping{false};
  // Guards requests, which connection threads append to while tests take copies.
  mutable std::mutex lock;
  std::vector<ReceivedRequest> requests;
  std::thread thread;

  void serve_one(tcp::socket socket) {
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    for (;;) {
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      // A read error, or a peer that closes before sending a whole request, ends the connection
      // without recording anything.
      if (ec) return;
      ReceivedRequest got{std::string(req.method_string()), std::string(req.target()),
                          std::string(req[http::field::content_type]), req.body(),
                          std::string(req["X-Taldrin-Key"])};
      {
        // The request is recorded before the handler runs, so it shows in requests() even while
        // the handler is still working.
        std::lock_guard guard(lock);
        requests.push_back(got);
      }
      ReceiverAnswer answer = handler(got);
      // The version argument 11 means HTTP/1.1.
      http::response<http::string_body> res{static_cast<http::status>(answer.status), 11};
      res.set(http::field::content_type, answer.content_type);
      res.body() = answer.body;
      // No keep-alive, together with the shutdown below, means one request per connection, so a
      // client must reconnect for its next request.
      res.keep_alive(false);
      res.prepare_payload();
      http::write(socket, res, ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
  }

  void loop(const std::shared_ptr<Impl>& self) {
    while (!stopping) {
      boost::system::error_code ec;
      tcp::socket socket(io);
      acceptor.accept(socket, ec);
      // The destructor's wake-up connection arrives with stopping already true, so it is dropped
      // here and the loop ends.
      if (ec || stopping) return;
      // One thread per connection: a browser keeps several open at once.
      std::thread([self, s = std::move(socket)]() mutable { self->serve_one(std::move(s)); })
          .detach();
    }
  }
};

HttpReceiver::HttpReceiver(Handler handler) : impl_(std::make_shared<Impl>()) {
  impl_->handler = std::move(handler);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // The thread holds its own shared_ptr copy of Impl.
  impl_->thread = std::thread([self = impl_] { self->loop(self); });
}

HttpReceiver::~HttpReceiver() {
  impl_->stopping = true;
  // Wakes the blocking accept with a connection of its own.
  boost::system::error_code ec;
  tcp::socket poke(impl_->io);
  // A failed connect is ignored; join then waits for loop to see the stop flag.
  poke.connect(impl_->acceptor.local_endpoint(), ec);
  impl_->thread.join();
  poke.close(ec);
  impl_->acceptor.close(ec);
}

std::string HttpReceiver::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

std::vector<ReceivedRequest> HttpReceiver::requests() const {
  std::lock_guard guard(impl_->lock);
  return impl_->requests;
}

std::vector<ReceivedRequest> HttpReceiver::requests_to(const std::string& path) const {
  std::vector<ReceivedRequest> out;
  for (auto& r : requests()) {
    // Compares the path without its query: "/cb?code=1" becomes "/cb", and a target with no '?' is
    // compared whole, since find gives npos and substr then takes everything.
    if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r);
  }
  return out;
}

}  // namespace taldrin::testing
