/*
 * Reads the replaced tracker's number from the environment and clears the variable before parsing,
 * so even an unusable value is gone afterwards.
 */
#include "update/restart_handover.h"

#include <charconv>

#include "platform/env.h"
#include "platform/process_wait.h"

namespace taldrin {

void wait_for_replaced_process(std::chrono::milliseconds limit) {
  const std::string name(REPLACES_PID_ENV);
  const auto value = get_env(name);
  if (!value) return;
  set_env(name, std::nullopt);
  int pid = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), pid);
  // "12x" parses 12 but stops early, so there is no wait.
  if (error != std::errc() || end != value->data() + value->size()) return;
  wait_for_process_end(pid, limit);
}

}  // namespace taldrin
