/*
 * Serves TaldrinServerState over HTTP/1.1 on the loopback address, with one thread per accepted
 * connection. The accept thread takes connections, reaps finished ones and starts serve. serve
 * reads one request, asks handle() for the answer, writes it (or a broken answer, or nothing) and
 * closes the socket, so each connection carries one answer. Delays and hangs wait on a condition
 * variable that stop() signals. stop() wakes the blocking accept with its own connection, joins
 * the accept thread, then shuts down each connection still open and joins its thread.
 */
#include "local_server.h"

#include "answer_faults.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace taldrin {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";
// A larger request body makes the read fail, and the connection is closed without an answer.
constexpr std::uint64_t BODY_LIMIT = 64ull * 1024 * 1024;
// A hanging answer is held until the server stops (or this long).
constexpr std::chrono::hours HANG_LIMIT{24};

void shutdown_native(tcp::socket::native_handle_type handle) {
#ifdef _WIN32
  ::shutdown(handle, SD_BOTH);
#else
  ::shutdown(handle, SHUT_RDWR);
#endif
}

RecordedRequest recorded(const http::request<http::string_body>& req) {
  RecordedRequest r;
  r.method = std::string(req.method_string());
  r.target = std::string(req.target());
  size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
  for (const auto& field : req) r.headers.emplace_back(field.name_string(), field.value());
  r.body = req.body();
  return r;
}

}  // namespace

// One accepted connection; `closed` (under `mutex`) tells stop() whether the
// descriptor may still be shut down.
struct Connection {
  // The native handle is copied up front, so stop() can shut down the descriptor from another
  // thread while serve is blocked on the socket.
  explicit Connection(tcp::socket s) : socket(std::move(s)), handle(socket.native_handle()) {}
  tcp::socket socket;
  tcp::socket::native_handle_type handle;
  std::mutex mutex;
  bool closed = false;
  // reap_finished reads this without taking mutex; serve sets it last, after the socket is closed.
  std::atomic<bool> done{false};
  std::thread thread;
};

struct LocalTaldrinServer::Impl {
  explicit Impl(LocalTaldrinServer& owner) : state(owner), acceptor(io) {}

  void serve(Connection& c);
  void accept_loop();
  void reap_finished();
  bool wait_delay(std::chrono::milliseconds delay);

  TaldrinServerState& state;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::uint16_t port = 0;
  std::thread accept_thread;
  // A std::list keeps each Connection at a fixed address, which its thread needs because it holds
  // a reference to it.
  std::list<Connection> connections;  // touched by the accept thread, then by stop()
  std::mutex stop_mutex;
  std::condition_variable stop_signal;
  bool stopping = false;
  bool stopped = false;
};

// Returns true when the whole delay has passed, and false as soon as stop() has set stopping; in
// that case serve writes no answer.
bool LocalTaldrinServer::Impl::wait_delay(std::chrono::milliseconds delay) {
  std::unique_lock lock(stop_mutex);
  return !stop_signal.wait_for(lock, delay, [&] { return stopping; });
}

void LocalTaldrinServer::Impl::serve(Connection& c) {
  beast::error_code ec;
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.body_limit(BODY_LIMIT);
  http::read(c.socket, buffer, parser, ec);
  bool reset = false;
  // A failed or oversized read skips straight to closing and sends nothing.
  if (!ec) {
    ServerAnswer answer = state.handle(recorded(parser.get()));
    // A hanging answer writes nothing and waits for stop() or HANG_LIMIT before closing.
    if (answer.fault == AnswerFault::hang) {
      wait_delay(HANG_LIMIT);
    } else if (answer.fault != AnswerFault::none) {
      write_broken_answer(c.socket, answer);
      reset = answer.fault == AnswerFault::reset;
    } else if (answer.delay.count() == 0 || wait_delay(answer.delay)) {
      http::response<http::string_body> res{static_cast<http::status>(answer.status), 11};
      res.set(http::field::content_type, answer.content_type);
      for (const auto& [name, value] : answer.headers) res.insert(name, value);
      res.keep_alive(false);
      res.body() = answer.body;
      res.prepare_payload();
      http::write(c.socket, res, ec);
    }
  }
  // closed is set under c.mutex, so stop() never shuts down a descriptor after serve has closed
  // it.
  std::lock_guard lock(c.mutex);
  // An orderly shutdown would send the end of the stream before the reset.
  if (!reset) c.socket.shutdown(tcp::socket::shutdown_both, ec);
  c.socket.close(ec);
  c.closed = true;
  c.done = true;
}

void LocalTaldrinServer::Impl::reap_finished() {
  for (auto it = connections.begin(); it != connections.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    it = connections.erase(it);
  }
}

void LocalTaldrinServer::Impl::accept_loop() {
  for (;;) {
    beast::error_code ec;
    tcp::socket socket(io);
    // Once accept returns, stopping is checked before anything else, so the waker connection from
    // stop() is dropped with this socket and never served.
    acceptor.accept(socket, ec);
    {
      std::lock_guard lock(stop_mutex);
      if (stopping) return;
    }
    if (ec) continue;
    // Finished connections are joined and removed before each new one is added, so the list does
    // not grow with every request over a long run.
    reap_finished();
    Connection& c = connections.emplace_back(std::move(socket));
    c.thread = std::thread([this, &c] { serve(c); });
  }
}

LocalTaldrinServer::LocalTaldrinServer(bool demo, std::uint16_t port)
    : impl_(std::make_unique<Impl>(*this)) {
  // State is reset before the listener opens, so with demo set the very first request already sees
  // the demo data.
  reset(demo);
  tcp::endpoint endpoint(asio::ip::make_address(LOOPBACK), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // With port 0 the system picks a free port; reading it back lets port() and url() report the
  // real one.
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

LocalTaldrinServer::~LocalTaldrinServer() { stop(); }

std::uint16_t LocalTaldrinServer::port() const { return impl_->port; }

std::string LocalTaldrinServer::url() const {
  return std::string("http://") + LOOPBACK + ":" + std::to_string(impl_->port);
}

void LocalTaldrinServer::stop() {
  {
    std::lock_guard lock(impl_->stop_mutex);
    // stopped makes a second call return at once; stopping is the flag the accept loop and
    // wait_delay watch.
    if (impl_->stopped) return;
    impl_->stopping = impl_->stopped = true;
  }
  impl_->stop_signal.notify_all();
  // Wakes the blocking accept with a connection of our own.
  beast::error_code ec;
  tcp::socket waker(impl_->io);
  waker.connect(tcp::endpoint(asio::ip::make_address(LOOPBACK), impl_->port), ec);
  // The accept thread is joined before the connection list is touched, because until then only
  // that thread modifies the list.
  impl_->accept_thread.join();
  waker.close(ec);
  impl_->acceptor.close(ec);
  for (auto& c : impl_->connections) {
    {
      std::lock_guard lock(c.mutex);
      // Shutting down the descriptor makes a read or write blocked in serve return, so the join
      // that follows can finish.
      if (!c.closed) shutdown_native(c.handle);
    }
    c.thread.join();
  }
  impl_->connections.clear();
}

}  // namespace taldrin
