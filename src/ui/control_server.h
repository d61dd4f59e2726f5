// The control server: a small HTTP server on 127.0.0.1 that serves the control
// page and the JSON routes through which the page, a second start of the
// program and the Epic sign-in process reach the running tracker.
//
// All socket work runs on one background thread (asynchronously, with a time
// limit on every read and write); each request that was read in full is
// answered on a thread of its own, so a slow sign-in never holds up a poll.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace taldrin {

class Tracker;

struct ServerLimits {
  // A client has this long to send its whole request, and to take the answer.
  std::chrono::milliseconds io_limit{10000};
  // Connections served at once; the ones beyond are closed at once.
  std::size_t max_connections = 64;
};

class ControlServer {
 public:
  // Listens on a free port of 127.0.0.1 at once.
  explicit ControlServer(Tracker& tracker, ServerLimits limits = {});
  // Closes the listener and open connections and waits for requests in flight.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:{port}/"
  std::string url() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the process's control server for `tracker`; returns
// "http://127.0.0.1:{port}/". Serves until the process ends.
std::string start_ui_server(Tracker& tracker);

}  // namespace taldrin
