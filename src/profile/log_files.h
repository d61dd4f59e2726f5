// The daily log's work on an explicit folder and clock. The public functions
// of log.h call these with the profile's log folder and the local time; tests
// and benchmarks call them with a folder and a date of their own.
#pragma once
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taldrin {

// The local time now, as the log's lines and file names use it.
std::tm local_now();

// "tracker-2024-03-09.log" for a time on 9 March 2024.
std::string daily_file_name(const std::tm& when);

// "2024-03-09 09:05:07  message" (the message as given, no line end).
std::string format_log_line(const std::tm& when, std::string_view msg);

// Appends the line for `msg` at `when` to the daily file in `dir` under the
// log lock, creating the folder and setting a full file aside first. Every
// failure is swallowed.
void write_log_line(const std::filesystem::path& dir, const std::tm& when, std::string_view msg);

// "tracker-*.log": the daily files (overflow files end in ".log.full").
bool is_daily_log_name(std::string_view name);

// The date in a name like "2024-03-09" or "20240309"; nullopt if it is none.
std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text);

// Retention relative to `today`; also deletes the legacy file.
void cleanup_logs_in(const std::filesystem::path& dir, const std::filesystem::path& legacy,
                     std::chrono::year_month_day today);

// Deletes the daily and overflow files of `dir` (nothing is logged).
void clear_log_in(const std::filesystem::path& dir);

// Splits text at every line break Python's str.splitlines knows (CR LF, LF,
// CR, VT, FF, FS, GS, RS, NEL, LINE and PARAGRAPH SEPARATOR); line ends are
// dropped and a final line end starts no empty line.
std::vector<std::string> split_lines(std::string_view text);

// At most `limit` lines of the three newest daily files in `dir`, oldest first.
std::vector<std::string> read_log_in(const std::filesystem::path& dir, std::size_t limit);

}  // namespace taldrin
