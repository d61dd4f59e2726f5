#include "profile/log.h"

#include <cstdio>
#include <mutex>

#include "common/text.h"
#include "platform/append_file.h"
#include "platform/console.h"
#include "profile/log_files.h"
#include "profile/profile_dir.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

#ifdef _WIN32
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif
constexpr std::string_view OVERFLOW_SUFFIX = ".full";

// Held around the size test, the rename and the append of one line.
std::mutex _log_lock;

// The line as it goes into the file: valid UTF-8, and on Windows every line
// end of a multi-line message made CR LF like the line's own.
std::string file_form(std::string_view line) {
  std::string text = sanitize_utf8(line);
  if (LINE_END == "\n") return text + std::string(LINE_END);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out + std::string(LINE_END);
}

// A daily file past the limit moves to "<name>.full", replacing the previous
// overflow file of that date; the caller then appends to a fresh file.
void set_aside_if_full(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size <= LOG_MAX_BYTES) return;
  fs::path full = file;
  full += OVERFLOW_SUFFIX;
  fs::rename(file, full, ec);
}

}  // namespace

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &now);
#else
  localtime_r(&now, &out);
#endif
  return out;
}

std::string daily_file_name(const std::tm& when) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "tracker-%04d-%02d-%02d.log", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday);
  return buf;
}

std::string format_log_line(const std::tm& when, std::string_view msg) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d  ", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  return stamp + std::string(msg);
}

void write_log_line(const fs::path& dir, const std::tm& when, std::string_view msg) {
  try {
    const std::string record = file_form(format_log_line(when, msg));
    const fs::path file = dir / daily_file_name(when);
    std::lock_guard lock(_log_lock);
    std::error_code ec;
    fs::create_directories(dir, ec);
    set_aside_if_full(file);
    append_file(file, record);
  } catch (...) {
    // The log never fails towards its caller; the line is lost.
  }
}

fs::path _log_file() {
  const fs::path& dir = profile().log_dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir / daily_file_name(local_now());
}

void log(std::string_view msg) {
  const std::tm now = local_now();
  try {
    write_log_line(profile().log_dir, now, msg);
  } catch (...) {
    // No profile folder: the line can still reach the console.
  }
  if (stdout_attached()) console_print_line(format_log_line(now, msg));
}

}  // namespace taldrin
