// Reading the newest log lines back for the control page.
#include <algorithm>
#include <iterator>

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

std::vector<std::string_view> split_line_views(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t len = break_length(text, i);
    if (len == 0) { ++i; continue; }
    lines.push_back(text.substr(start, i - start));
    i += len;
    start = i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> split_lines(std::string_view text) {
  const auto views = split_line_views(text);
  return {views.begin(), views.end()};
}

std::vector<std::string> read_log_in(const fs::path& dir, size_t limit) {
  std::vector<std::string> names = daily_names(dir);
  if (names.size() > FILES_READ) names.erase(names.begin(), names.end() - FILES_READ);
  // Newest file first, and only as many of its last lines as still wanted:
  // the page asks every few seconds and the files may be megabytes long.
  std::vector<std::vector<std::string>> newest_first;
  size_t have = 0;
  for (auto it = names.rbegin(); it != names.rend() && have < limit; ++it) {
    const auto bytes = read_file(dir / path_from_utf8(*it));
    if (!bytes) continue;
    const std::string text = sanitize_utf8(*bytes);
    const auto views = split_line_views(text);
    const size_t take = std::min(views.size(), limit - have);
    newest_first.emplace_back(views.end() - static_cast<std::ptrdiff_t>(take), views.end());
    have += take;
  }
  std::vector<std::string> lines;
  lines.reserve(have);
  for (auto part = newest_first.rbegin(); part != newest_first.rend(); ++part)
    std::move(part->begin(), part->end(), std::back_inserter(lines));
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
