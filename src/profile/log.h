// The daily log: one file per local day in the profile's "logs" folder, each
// line "YYYY-MM-DD hh:mm:ss", two spaces and a German message. Writing never
// fails towards the caller; lines are echoed to the console when one is attached.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace taldrin {

constexpr int LOG_KEEP_DAYS = 7;
constexpr std::uintmax_t LOG_MAX_BYTES = 2000000;

// Creates the log folder and returns today's daily file.
std::filesystem::path _log_file();

// Writes one line; never fails towards the caller.
void log(std::string_view msg);

// Retention run at start-up: daily files dated before today minus seven days
// are removed, and the legacy tracker.log.
void cleanup_logs();

// At most `limit` lines of the three newest daily files, oldest first.
std::vector<std::string> read_log(std::size_t limit = 400);

// Deletes the daily and overflow files and logs "Protokoll geleert".
void clear_log();

}  // namespace taldrin
