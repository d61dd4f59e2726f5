// What lets a request into the control server besides naming it in its Host
// header: the server's per-run key, and the one-time tickets it handed out
// for browsers whose command line shows the page's address. A ticket is good
// for one trade within a minute; the page makes that trade first thing.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace taldrin {

constexpr std::chrono::seconds TICKET_LIFETIME{60};
// Tickets not yet traded beyond this many push out the oldest.
constexpr std::size_t MAX_OPEN_TICKETS = 16;

class ControlGate {
 public:
  ControlGate(std::uint16_t port, std::string key) : port_(port), key_(std::move(key)) {}

  std::uint16_t port() const { return port_; }
  const std::string& key() const { return key_; }
  // True when `given` is this server's key.
  bool key_matches(std::string_view given) const;

  // A fresh ticket; and its one trade, true when it was open and in time.
  std::string issue_ticket();
  bool redeem_ticket(std::string_view ticket);

 private:
  struct Ticket {
    std::string value;
    std::chrono::steady_clock::time_point expires;
  };
  const std::uint16_t port_;
  const std::string key_;
  std::mutex mutex_;
  std::deque<Ticket> tickets_;
};

}  // namespace taldrin
