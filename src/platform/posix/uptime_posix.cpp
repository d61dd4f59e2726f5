// CLOCK_BOOTTIME counts suspended time, CLOCK_MONOTONIC does not; neither
// moves when the wall clock is set.
#include <time.h>

#include "platform/uptime.h"

namespace taldrin {
namespace {

std::chrono::microseconds read(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::microseconds(ts.tv_nsec / 1000);
}

}  // namespace

Uptime read_uptime() { return {read(CLOCK_BOOTTIME), read(CLOCK_MONOTONIC)}; }

}  // namespace taldrin
