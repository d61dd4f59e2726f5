// The history file session_history.json as a crash or a person may have left
// it: reading and showing it never fail, and a session added afterwards is
// kept and can be marked delivered.
#include <cstdint>
#include <filesystem>

#include "profile/profile_dir.h"
#include "support/fuzz_env.h"
#include "tracker/history.h"

using namespace taldrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::fuzz_home();
  // Broken files are moved aside and logged.
  fuzz::clear_moved_aside_now_and_then("session_history.broken-");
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
