/*
 * Checks the control server's key and keeps its one-time tickets in a mutex-guarded deque, so that
 * issuing a ticket and redeeming one can overlap.
 */
#include "ui/control_gate.h"

#include <algorithm>

#include "platform/random.h"
#include "window/control_key.h"

namespace taldrin {
namespace {

constexpr std::size_t TICKET_BYTES = 32;

}  // namespace

bool ControlGate::key_matches(std::string_view given) const { return same_secret(given, key_); }

std::string ControlGate::issue_ticket() {
  std::string value = to_hex(secure_random_bytes(TICKET_BYTES));
  std::lock_guard lock(mutex_);
  // At 16 open tickets the oldest is dropped, so the 17th issue makes the first ticket fail to
  // redeem.
  if (tickets_.size() >= MAX_OPEN_TICKETS) tickets_.pop_front();
  tickets_.push_back({value, std::chrono::steady_clock::now() + TICKET_LIFETIME});
  return value;
}

bool ControlGate::redeem_ticket(std::string_view ticket) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // Every ticket is looked at, so the time taken tells nothing about which matched.
  auto found = tickets_.end();
  for (auto it = tickets_.begin(); it != tickets_.end(); ++it) {
    if (same_secret(it->value, ticket)) found = it;
  }
  if (found == tickets_.end()) return false;
  const bool in_time = now < found->expires;
  // A matching ticket is spent even when it is late; a miss spends nothing.
  tickets_.erase(found);
  return in_time;
}

}  // namespace taldrin
