// Reading the newest log lines back for the control page.
#include <algorithm>

#include "common/text.h"
#include "platform/files.h"
#include "profile/log.h"
#include "profile/log_files.h"
#include "profile/profile_dir.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr size_t FILES_READ = 3;

// Length of the line break starting at text[i], 0 when there is none there.
size_t break_length(std::string_view text, size_t i) {
  switch (static_cast<unsigned char>(text[i])) {
    case '\r':
      return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    case '\n': case '\v': case '\f': case 0x1C: case 0x1D: case 0x1E:
      return 1;
    case 0xC2:  // U+0085
      return (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) ? 2 : 0;
    case 0xE2: {  // U+2028, U+2029
      if (i + 2 >= text.size() || text[i + 1] != '\x80') return 0;
      const auto c = static_cast<unsigned char>(text[i + 2]);
      return (c == 0xA8 || c == 0xA9) ? 3 : 0;
    }
    default:
      return 0;
  }
}

// The daily files' names in name order (date order); a listing that fails
// midway yields what was seen so far.
std::vector<std::string> daily_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = path_to_utf8(it->path().filename());
    if (is_daily_log_name(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t len = break_length(text, i);
    if (len == 0) { ++i; continue; }
    lines.emplace_back(text.substr(start, i - start));
    i += len;
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> read_log_in(const fs::path& dir, size_t limit) {
  std::vector<std::string> names = daily_names(dir);
  if (names.size() > FILES_READ) names.erase(names.begin(), names.end() - FILES_READ);
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    const auto bytes = read_file(dir / path_from_utf8(name));
    if (!bytes) continue;
    for (std::string& line : split_lines(sanitize_utf8(*bytes))) lines.push_back(std::move(line));
  }
  if (lines.size() > limit) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(limit));
  return lines;
}

std::vector<std::string> read_log(size_t limit) {
  try {
    return read_log_in(profile().log_dir, limit);
  } catch (...) {
    return {};  // the page shows an empty log rather than an error
  }
}

}  // namespace taldrin
