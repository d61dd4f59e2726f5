/*
 * Drives the control server over real loopback sockets and checks what a client sees: the process
 * server's page, the whole-request time limit, behaviour at the connection cap, size and header
 * refusals, and that a slow sign-in holds up no poll. Each test builds its own server with
 * SERVER_TEST_KEY and chosen limits, sends raw HTTP/1.1 bytes through Client and reads until the
 * server closes. The fixture supplies a ready tracker, and fx.server can delay routes to keep
 * request threads busy.
 */
#include "ui/control_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <thread>

#include "support/stand_in.h"
#include "tracker/tracker_test_support.h"

namespace taldrin {
namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using testing::TrackerFixture;

// A client connection to the control server.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // False once the server has closed the connection.
  bool send(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
    return !ec;
  }
  // Everything up to the server's close; nullopt when it did not close in time.
  std::optional<std::string> read_all(std::chrono::milliseconds limit = 10s) {
    std::string out;
    bool closed = false;
    // The read ends only with an error, and the server's close counts as one; the handler sets the
    // flag for any ending, so a reset counts as closed too.
    asio::async_read(socket_, asio::dynamic_buffer(out), [&](boost::system::error_code, size_t) { closed = true; });
    // restart is needed because an earlier run_for left the context stopped; run_for then bounds
    // the wait, 10s by default.
    io_.restart();
    io_.run_for(limit);
    if (!closed) return std::nullopt;
    return out;
  }
  void close() {
    boost::system::error_code ec;
    socket_.close(ec);
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

// Tests make their servers with this key.
constexpr const char* SERVER_TEST_KEY = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

std::string get(std::uint16_t port, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Taldrin-Key: " +
         SERVER_TEST_KEY + "\r\n\r\n";
}

std::string host_and_key(std::uint16_t port) {
  return "Host: 127.0.0.1:" + std::to_string(port) + "\r\nX-Taldrin-Key: " + SERVER_TEST_KEY + "\r\n";
}

std::string status_line(const std::optional<std::string>& answer) {
  if (!answer) return "(kein Ende)";
  return answer->substr(0, answer->find("\r\n"));
}

class ControlServerTest : public ::testing::Test {
 protected:
  ControlServerTest() : fx({"Hades"}), tracker(fx.ready_tracker()) {}
  // One request on a fresh connection, since the server gives one answer per connection; send's
  // result is ignored because a refused connection shows up as an empty answer.
  std::optional<std::string> exchange(ControlServer& server, const std::string& bytes) {
    Client c(server.port());
    c.send(bytes);
    return c.read_all();
  }

  TrackerFixture fx;
  std::unique_ptr<Tracker> tracker;
};

TEST_F(ControlServerTest, StartUiServerServesThePageAtItsAddress) {
  const std::string url = start_ui_server(*tracker);
  // Its key is the process's, fresh and random.
  EXPECT_EQ(control_key().size(), 2 * CONTROL_KEY_BYTES);
  EXPECT_EQ(control_key().find_first_not_of("0123456789abcdef"), std::string::npos);
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:") && url.ends_with("/")) << url;
  const int port = std::stoi(url.substr(17));
  ASSERT_GT(port, 0);
  Client c(static_cast<std::uint16_t>(port));
  c.send(get(static_cast<std::uint16_t>(port), "/"));
  const auto answer = c.read_all();
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  EXPECT_NE(answer->find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
}

TEST_F(ControlServerTest, AClientThatStallsOrTricklesIsDropped) {
  ControlServer server(*tracker, {300ms, 8}, SERVER_TEST_KEY);
  Client silent(server.port());
  // With a 300ms limit this half-sent head never completes, so the server closes without an answer
  // and read_all gives an empty string, not nullopt.
  silent.send("GET /state HTTP/1.1\r\nHo");
  EXPECT_EQ(silent.read_all(), std::string());

  // Each byte comes in time, but the whole request does not.
  Client trickle(server.port());
  const std::string request = get(server.port(), "/state");
  // Twelve single bytes 50ms apart take about 600ms, twice the 300ms whole-request limit, though
  // no single gap comes near it; the rest then arrives too late.
  for (size_t i = 0; i + 1 < request.size() && i < 12; ++i) {
    trickle.send(request.substr(i, 1));
    std::this_thread::sleep_for(50ms);
  }
  trickle.send(request.substr(12));
  EXPECT_EQ(trickle.read_all(), std::string());
  // Only the slow clients are dropped: a prompt request on a new connection is still served.
  EXPECT_EQ(status_line(exchange(server, get(server.port(), "/state"))), "HTTP/1.1 200 OK");
}

TEST_F(ControlServerTest, ConnectionsBeyondTheCapAreDroppedWhileEveryOneIsBusy) {
  ControlServer server(*tracker, {10s, 3}, SERVER_TEST_KEY);
  // Three sign-ins, each read in full, waiting for a slow Taldrin server.
  fx.server.delay("/api/auth/login", 1500ms);
  const std::string body = json_line({{"server", fx.server.url()}, {"username", "anna"}, {"password", "pw"}});
  std::vector<std::unique_ptr<Client>> busy;
  for (int i = 0; i < 3; ++i) {
    busy.push_back(std::make_unique<Client>(server.port()));
    busy.back()->send("POST /login HTTP/1.1\r\n" + host_and_key(server.port()) +
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // Once all three logins reach the remote server, each was read in full and handed to a request
  // thread, so none is left in the waiting list.
  ASSERT_TRUE(testing::wait_until([&] { return fx.server.requests_to("/api/auth/login").size() == 3; }));
  // All three slots are held and none is waiting, so the fourth connection cannot push anyone out
  // and is closed unanswered.
  EXPECT_EQ(exchange(server, get(server.port(), "/state")), std::string());
  // Each busy connection keeps its slot and gets its answer; overlapping
  // sign-ins of one account all succeed.
  for (auto& c : busy) EXPECT_EQ(status_line(c->read_all(30s)), "HTTP/1.1 200 OK");
  // Answered sign-ins free their slots, so a new poll gets through again.
  EXPECT_EQ(status_line(exchange(server, get(server.port(), "/state"))), "HTTP/1.1 200 OK");
}

// Any local program can open connections and send nothing: at the cap the
// one waiting longest without a request makes room, so the page still gets
// its answer.
TEST_F(ControlServerTest, IdleConnectionsNeverShutThePageOut) {
  ControlServer server(*tracker, {}, SERVER_TEST_KEY);
  std::vector<std::unique_ptr<Client>> idle;
  // 150 connections exceed the default cap of 64; odd ones send a partial head and the rest
  // nothing, so all stay waiting and each new one pushes out the oldest.
  for (int i = 0; i < 150; ++i) {
    idle.push_back(std::make_unique<Client>(server.port()));
    if (i % 2) idle.back()->send("GET /sta");
  }
  // Refused at once before; the bound is generous for a loaded machine.
  Client page(server.port());
  page.send(get(server.port(), "/state"));
  EXPECT_EQ(status_line(page.read_all(5s)), "HTTP/1.1 200 OK");
}

TEST_F(ControlServerTest, AConnectionWithoutARequestIsDroppedAfterTwoSeconds) {
  ControlServer server(*tracker, {}, SERVER_TEST_KEY);
  Client silent(server.port());
  const auto began = std::chrono::steady_clock::now();
  // Nothing is sent, so the default 2000ms limit closes the connection; the 1500ms lower bound
  // leaves room for timer slack and 6s for a loaded machine.
  EXPECT_EQ(silent.read_all(6s), std::string());
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_GE(waited, 1500ms);
  EXPECT_LT(waited, 6s);
}

TEST_F(ControlServerTest, OversizedBodyIsRefusedWithoutBeingSent) {
  ControlServer server(*tracker, {}, SERVER_TEST_KEY);
  Client c(server.port());
  // 100000000 exceeds MAX_BODY_BYTES (65536), so the head alone earns 413; that an answer arrives
  // shows the server did not wait for the body.
  c.send("POST /login HTTP/1.1\r\n" + host_and_key(server.port()) + "Content-Length: 100000000\r\n\r\n");
  EXPECT_EQ(status_line(c.read_all()), "HTTP/1.1 413 Payload Too Large");
}

TEST_F(ControlServerTest, MalformedLengthClosesOnlyItsOwnConnection) {
  ControlServer server(*tracker, {}, SERVER_TEST_KEY);
  const std::string host = host_and_key(server.port());
  // A non-numeric Content-Length fails while the head is read, so the server closes without
  // answering.
  EXPECT_EQ(exchange(server, "POST /login HTTP/1.1\r\n" + host + "Content-Length: 3x\r\n\r\nabc"), std::string());
  // A second Host header naming another server is refused with 403.
  EXPECT_EQ(exchange(server, "GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n").value_or("").substr(0, 12),
            "HTTP/1.1 403");
  EXPECT_EQ(status_line(exchange(server, get(server.port(), "/state"))), "HTTP/1.1 200 OK");
}

TEST_F(ControlServerTest, ASlowSignInHoldsUpNoPoll) {
  ControlServer server(*tracker, {}, SERVER_TEST_KEY);
  // The 3000ms delay keeps the sign-in's request thread busy far longer than a poll takes.
  fx.server.delay("/api/auth/login", 3000ms);
  std::atomic<bool> login_done{false};
  std::thread login([&] {
    const std::string body = json_line({{"server", fx.server.url()}, {"username", "anna"}, {"password", "pw"}});
    exchange(server, "POST /login HTTP/1.1\r\n" + host_and_key(server.port()) +
                         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body);
    login_done = true;
  });
  ASSERT_TRUE(testing::wait_until([&] { return !fx.server.requests_to("/api/auth/login").empty(); }));
  EXPECT_EQ(status_line(exchange(server, get(server.port(), "/state"))), "HTTP/1.1 200 OK");
  // The poll was answered while the sign-in still waited, so the two ran on separate threads.
  EXPECT_FALSE(login_done);
  login.join();
}

}  // namespace
}  // namespace taldrin
