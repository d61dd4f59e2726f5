// The history file session_history.json as a crash or a person may have left
// it: reading and showing it never fail, and a session added afterwards is
// kept and can be marked delivered.
#include <cstdint>
#include <filesystem>

#include "profile/profile_dir.h"
#include "support/fuzz_env.h"
#include "tracker/history.h"

using namespace taldrin;

namespace {

constexpr int CLEANUP_EVERY = 500;

// Broken history files are moved aside and logged; keep the folder small.
void remove_moved_aside() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(profile().dir, ec))
    if (entry.path().filename().string().starts_with("session_history.broken-"))
      std::filesystem::remove(entry.path(), ec);
  std::filesystem::remove_all(profile().log_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int runs = 0;
  fuzz::fuzz_home();
  if (++runs % CLEANUP_EVERY == 0) remove_moved_aside();
  fuzz::write_bytes(profile().history_file, fuzz::as_text(data, size));
  const TimePoint now{std::chrono::seconds(1767261600)};  // 2026-01-01T10:00:00
  Json view = history_view(now);
  if (!view["sessions"].is_array() || view["days"].size() != PLAY_DAYS_SHOWN) __builtin_trap();

  Json record = {{"title", "Hades"}, {"store", "steam"}, {"started_at", "2026-01-01T08:00:00"},
                 {"ended_at", "2026-01-01T09:00:00"}, {"seconds", 3600}};
  history_add(record);
  history_mark_delivered(Json::array({record}));
  view = history_view(now);
  const Json& newest = view["sessions"][0];
  if (newest["title"] != "Hades" || newest["delivered"] != true) __builtin_trap();
  return 0;
}
