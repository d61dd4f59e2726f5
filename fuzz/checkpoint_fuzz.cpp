// The checkpoint running_sessions.json as a crash or a person may have left
// it: taking it over never fails, queues only well-formed records, and never
// takes the same checkpoint over twice.
#include <cstdint>
#include <filesystem>

#include "profile/profile_dir.h"
#include "support/fuzz_env.h"
#include "tracker/checkpoint.h"
#include "tracker/queue.h"

using namespace taldrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::fuzz_home();
  // Broken files are moved aside and logged.
  fuzz::clear_moved_aside_now_and_then("running_sessions.broken-");
  queue_save(Json::array());
  fuzz::write_bytes(checkpoint_file(), fuzz::as_text(data, size));
  const int taken = recover_checkpoint();
  const Json queued = queue_load();
  if (taken < 0 || !queued.is_array() || queued.size() != static_cast<std::size_t>(taken)) __builtin_trap();
  for (const auto& record : queued) {
    const auto seconds = record["seconds"].get<long long>();
    if (seconds < 60 || seconds > 86400 || !record["title"].is_string()) __builtin_trap();
  }
  if (std::filesystem::exists(checkpoint_file()) || recover_checkpoint() != 0) __builtin_trap();
  return 0;
}
