// The queue file pending_sessions.json as a crash or a person may have left
// it: reading never fails, and a session closed afterwards is never lost.
#include <cstdint>
#include <filesystem>

#include "profile/profile_dir.h"
#include "support/fuzz_env.h"
#include "tracker/queue.h"

using namespace taldrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::fuzz_home();
  // Broken files are moved aside and logged.
  fuzz::clear_moved_aside_now_and_then("pending_sessions.broken-");
  fuzz::write_bytes(profile().queue_file, fuzz::as_text(data, size));
  Json queued = queue_load();
  if (!queued.is_array()) __builtin_trap();

  Json record = {{"title", "Hades"}, {"store", "steam"}, {"started_at", "2026-01-01T10:00:00"},
                 {"ended_at", "2026-01-01T11:00:00"}, {"seconds", 3600}};
  queue_add(record);
  Json after = queue_load();
  if (!after.is_array() || after.empty() || after.back() != record) __builtin_trap();
  queue_remove_delivered(after.size() - 1);
  after = queue_load();
  if (after.size() != 1 || after.front() != record) __builtin_trap();
  return 0;
}
