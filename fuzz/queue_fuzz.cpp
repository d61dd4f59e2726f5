// The queue file pending_sessions.json as a crash or a person may have left
// it: reading never fails, and a session closed afterwards is never lost.
#include <cstdint>
#include <filesystem>

#include "profile/profile_dir.h"
#include "support/fuzz_env.h"
#include "tracker/queue.h"

using namespace taldrin;

namespace {

constexpr int CLEANUP_EVERY = 500;

// Broken queue files are moved aside and logged; keep the folder small.
void remove_moved_aside() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(profile().dir, ec))
    if (entry.path().filename().string().starts_with("pending_sessions.broken-"))
      std::filesystem::remove(entry.path(), ec);
  std::filesystem::remove_all(profile().log_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int runs = 0;
  fuzz::fuzz_home();
  if (++runs % CLEANUP_EVERY == 0) remove_moved_aside();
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
