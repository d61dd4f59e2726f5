// Two clocks that count from the machine's start and that nobody can set:
// one runs on while the machine sleeps, the other stops. Their difference
// grows by exactly the time spent asleep, which is how sleep is noticed even
// when no announcement came.
#pragma once
#include <chrono>

namespace taldrin {

struct Uptime {
  std::chrono::microseconds steady;  // runs on through sleep and hibernation
  std::chrono::microseconds awake;   // stops while the machine sleeps
};

// Both clocks, read one right after the other.
Uptime read_uptime();

}  // namespace taldrin
