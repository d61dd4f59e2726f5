#include "ui/control_server.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "ui/control_request.h"

namespace taldrin {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr const char* LOOPBACK = "127.0.0.1";
class Connection;
}  // namespace

struct ControlServer::Impl {
  Impl(Tracker& t, ServerLimits l) : tracker(t), limits(l), acceptor(io) {}

  void accept();
  // Closes the connection that has waited longest without a complete
  // request; false when there is none. On the socket thread.
  bool drop_longest_waiting();
  // A request thread starts and ends.
  void request_began() {
    std::lock_guard lock(mutex);
    ++requests;
  }
  void request_ended() {
    std::lock_guard lock(mutex);
    --requests;
    idle.notify_all();
  }

  Tracker& tracker;
  const ServerLimits limits;
  std::uint16_t port = 0;
  std::unique_ptr<ControlGate> gate;
  // Connections holding a slot, and those still reading their request, the
  // longest waiting first (the list only on the socket thread).
  std::atomic<std::size_t> connections{0};
  std::list<std::weak_ptr<Connection>> waiting;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t requests = 0;
  // Declared last: destroying it destroys the waiting connections, which
  // still count themselves out above.
  asio::io_context io;
  tcp::acceptor acceptor;
  std::thread io_thread;
};

namespace {

// One connection: read the request under the time limit, answer it on a
// request thread, write the answer, close. One answer per connection.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ControlServer::Impl* server) : stream_(std::move(socket)), server_(server) {
    ++server_->connections;
    limit_parser(parser_);
  }
  ~Connection() { release_slot(); }

  void start() {
    waiting_at_ = server_->waiting.insert(server_->waiting.end(), weak_from_this());
    in_waiting_ = true;
    // One limit for the whole request, however it trickles in.
    stream_.expires_after(server_->limits.request_limit);
    http::async_read_header(stream_, buffer_, parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->on_head(ec); });
  }

  // Pushed out for a newer connection: its slot is free at once.
  void drop() {
    close();
    release_slot();
  }

 private:
  void on_head(beast::error_code ec) {
    if (ec == http::error::body_limit) return write(answer_bytes(too_large()));
    if (ec) return close();
    if (auto refused = refusal_answer(parser_, *server_->gate)) return write(answer_bytes(*refused));
    if (parser_.is_done()) return dispatch();
    http::async_read(stream_, buffer_, parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->on_body(ec); });
  }

  void on_body(beast::error_code ec) {
    if (ec == http::error::body_limit) return write(answer_bytes(too_large()));
    if (ec) return close();
    dispatch();
  }

  // The route runs on a thread of its own: sign-in and sign-out wait for the
  // Taldrin server, and the socket thread must go on serving the others.
  void dispatch() {
    stream_.expires_never();
    leave_waiting();
    server_->request_began();
    std::thread([self = shared_from_this()]() mutable {
      std::optional<std::string> bytes;
      try {
        bytes = answer_bytes(answer_parsed(self->parser_, self->server_->tracker, *self->server_->gate));
      } catch (...) {
        // A failure outside the guarded steps gets no answer.
      }
      // The connection goes back to the socket thread before the request
      // counts as ended, so a stopping server never outlives it here.
      ControlServer::Impl* server = self->server_;
      auto executor = self->stream_.get_executor();
      asio::post(executor, [self = std::move(self), bytes = std::move(bytes)]() mutable {
        if (bytes) self->write(std::move(*bytes));
        else self->close();
      });
      server->request_ended();
    }).detach();
  }

  void write(std::string bytes) {
    leave_waiting();
    answer_ = std::move(bytes);
    stream_.expires_after(server_->limits.answer_limit);
    asio::async_write(stream_, asio::buffer(answer_),
                      [self = shared_from_this()](beast::error_code, size_t) { self->close(); });
  }

  void close() {
    leave_waiting();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  void leave_waiting() {
    if (!in_waiting_) return;
    server_->waiting.erase(waiting_at_);
    in_waiting_ = false;
  }

  void release_slot() {
    if (slot_released_) return;
    slot_released_ = true;
    --server_->connections;
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  UiParser parser_;
  std::string answer_;
  ControlServer::Impl* server_;
  std::list<std::weak_ptr<Connection>>::iterator waiting_at_;
  bool in_waiting_ = false;
  bool slot_released_ = false;
};

}  // namespace

void ControlServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!ec) {
      if (connections.load() >= limits.max_connections && !drop_longest_waiting()) {
        // Every slot is busy with a request: this one is dropped, the served ones go on.
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Connection>(std::move(socket), this)->start();
      }
    }
    accept();
  });
}

bool ControlServer::Impl::drop_longest_waiting() {
  while (!waiting.empty()) {
    std::shared_ptr<Connection> oldest = waiting.front().lock();
    if (!oldest) {
      waiting.pop_front();
      continue;
    }
    oldest->drop();  // leaves the list itself
    return true;
  }
  return false;
}

ControlServer::ControlServer(Tracker& tracker, ServerLimits limits, std::string key)
    : impl_(std::make_unique<Impl>(tracker, limits)) {
  tcp::endpoint endpoint(asio::ip::make_address(LOOPBACK), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->gate = std::make_unique<ControlGate>(impl_->port, std::move(key));
  impl_->accept();
  impl_->io_thread = std::thread([io = &impl_->io] { io->run(); });
}

ControlServer::~ControlServer() {
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
  });
  {
    std::unique_lock lock(impl_->mutex);
    impl_->idle.wait(lock, [&] { return impl_->requests == 0; });
  }
  impl_->io.stop();
  impl_->io_thread.join();
}

std::uint16_t ControlServer::port() const { return impl_->port; }

const std::string& ControlServer::key() const { return impl_->gate->key(); }

std::string ControlServer::url() const {
  return std::string("http://") + LOOPBACK + ":" + std::to_string(impl_->port) + "/";
}

std::string start_ui_server(Tracker& tracker) {
  // The process's one control server is never stopped; it ends with the process.
  static ControlServer* server = nullptr;
  server = new ControlServer(tracker);
  set_control_key(server->key());
  return server->url();
}

}  // namespace taldrin
