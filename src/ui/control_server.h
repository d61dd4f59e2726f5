// The control server: a small HTTP server on 127.0.0.1 that serves the control
// page and the JSON routes through which the page, a second start of the
// program and the Epic sign-in process reach the running tracker.
//
// All socket work runs on one background thread (asynchronously, with a time
// limit on every read and write); each request that was read in full is
// answered on a thread of its own, so a slow sign-in never holds up a poll.
// Idle connections never starve the page: one that has not sent its whole
// request within two seconds is dropped, and at the cap the one that has
// waited longest without a complete request makes room for a new one.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "window/control_key.h"

namespace taldrin {

class Tracker;

struct ServerLimits {
  // A client has this long from connecting to send its whole request.
  std::chrono::milliseconds request_limit{2000};
  // Connections served at once. Beyond it a new one pushes out the one that
  // has waited longest without a complete request, or is closed at once when
  // every connection is busy with a complete one.
  std::size_t max_connections = 64;
  // A client has this long to take the answer.
  std::chrono::milliseconds answer_limit{10000};
};

class ControlServer {
 public:
  // Listens on a free port of 127.0.0.1 at once; `key` must come with every
  // request but the page shell (a fresh random key by default).
  explicit ControlServer(Tracker& tracker, ServerLimits limits = {}, std::string key = make_control_key());
  // Closes the listener and open connections and waits for requests in flight.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:{port}/"
  std::string url() const;
  const std::string& key() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the process's control server for `tracker`, whose key becomes the
// process's control_key(); returns "http://127.0.0.1:{port}/". Serves until
// the process ends.
std::string start_ui_server(Tracker& tracker);

}  // namespace taldrin
