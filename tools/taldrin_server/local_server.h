// The local Taldrin server bound to 127.0.0.1: the in-memory server of
// server_state.h behind a small threaded HTTP/1.1 listener (Boost.Beast).
// Tests start it in-process on a free port and steer it directly; the
// taldrin-server program runs it for local runs and end-to-end tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "server_state.h"

namespace taldrin {

class LocalTaldrinServer : public TaldrinServerState {
 public:
  // Starts listening on 127.0.0.1:`port` (0: a free port) at once; with
  // `demo` the demo account is set up. Throws when the port is taken.
  explicit LocalTaldrinServer(bool demo = false, std::uint16_t port = 0);
  ~LocalTaldrinServer();
  LocalTaldrinServer(const LocalTaldrinServer&) = delete;
  LocalTaldrinServer& operator=(const LocalTaldrinServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT"
  std::string url() const;
  // Closes the listener and every open connection, ends held-back answers
  // and waits for the connection threads. Safe to call twice.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace taldrin
