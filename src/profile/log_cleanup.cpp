// Removing log files: the start-up retention of daily files and the clearing
// the player asks for on the control page.
#include <charconv>
#include <system_error>

#include "common/text.h"
#include "profile/log.h"
#include "profile/log_files.h"
#include "profile/profile_dir.h"

namespace taldrin {
namespace fs = std::filesystem;
using namespace std::chrono;
namespace {

constexpr std::string_view NAME_PREFIX = "tracker-";
constexpr std::string_view DAILY_SUFFIX = ".log";
constexpr std::string_view CLEARED_MESSAGE = "Protokoll geleert";

// Names of the folder's entries, as UTF-8; a listing that fails midway yields
// what was seen so far.
std::vector<std::string> entry_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(path_to_utf8(it->path().filename()));
  return names;
}

// "tracker-*.log*": daily and overflow files.
bool is_any_log_name(std::string_view name) {
  return name.starts_with(NAME_PREFIX) &&
         name.find(DAILY_SUFFIX, NAME_PREFIX.size()) != std::string_view::npos;
}

std::optional<unsigned> digits(std::string_view text) {
  unsigned value = 0;
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Removes the file; false only for a failure other than "already gone".
bool remove_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  return !ec || ec == std::errc::no_such_file_or_directory;
}

}  // namespace

bool is_daily_log_name(std::string_view name) {
  return name.size() >= NAME_PREFIX.size() + DAILY_SUFFIX.size() &&
         name.starts_with(NAME_PREFIX) && name.ends_with(DAILY_SUFFIX);
}

std::optional<year_month_day> parse_iso_date(std::string_view text) {
  // ISO 8601 calendar dates: extended "YYYY-MM-DD" or basic "YYYYMMDD".
  std::string compact;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-')
    compact = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) +
              std::string(text.substr(8, 2));
  else if (text.size() == 8)
    compact = std::string(text);
  else
    return std::nullopt;
  const auto y = digits(std::string_view(compact).substr(0, 4));
  const auto m = digits(std::string_view(compact).substr(4, 2));
  const auto d = digits(std::string_view(compact).substr(6, 2));
  if (!y || !m || !d || *y == 0) return std::nullopt;
  const year_month_day date{year(static_cast<int>(*y)), month(*m), day(*d)};
  if (!date.ok()) return std::nullopt;
  return date;
}

void cleanup_logs_in(const fs::path& dir, const fs::path& legacy, year_month_day today) {
  const sys_days cutoff = sys_days(today) - days(LOG_KEEP_DAYS);
  for (const std::string& name : entry_names(dir)) {
    if (!is_daily_log_name(name)) continue;
    const std::string_view stem =
        std::string_view(name).substr(NAME_PREFIX.size(),
                                      name.size() - NAME_PREFIX.size() - DAILY_SUFFIX.size());
    const auto date = parse_iso_date(stem);
    if (!date || sys_days(*date) >= cutoff) continue;
    if (!remove_file(dir / path_from_utf8(name))) break;  // the rest stays until next start
  }
  std::error_code ec;
  fs::remove(legacy, ec);
}

void clear_log_in(const fs::path& dir) {
  for (const std::string& name : entry_names(dir)) {
    if (!is_any_log_name(name)) continue;
    if (!remove_file(dir / path_from_utf8(name))) break;
  }
}

void cleanup_logs() {
  try {
    const std::tm now = local_now();
    const year_month_day today{year(now.tm_year + 1900), month(static_cast<unsigned>(now.tm_mon + 1)),
                               day(static_cast<unsigned>(now.tm_mday))};
    cleanup_logs_in(profile().log_dir, profile().legacy_log, today);
  } catch (...) {
    // House-keeping never stops the start.
  }
}

void clear_log() {
  try {
    clear_log_in(profile().log_dir);
  } catch (...) {
  }
  log(CLEARED_MESSAGE);
}

}  // namespace taldrin
