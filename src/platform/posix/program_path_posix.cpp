/*
 * Locates executables: a name with a slash is checked as given, a bare name is tried in each PATH
 * entry in order, and the first regular file the process may execute is returned.
 */
#include "platform/process.h"

#include <unistd.h>

#include "platform/env.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr char PATH_SEPARATOR = ':';

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

fs::path current_executable() { return fs::read_symlink("/proc/self/exe"); }

std::optional<fs::path> find_on_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return fs::path(name);
    return std::nullopt;
  }
  const std::string search = get_env("PATH").value_or("");
  size_t start = 0;
  // Running while start <= size reaches a final empty entry; for "/bin:" the pieces are "/bin"
  // then "", and start ends at size + 1.
  while (start <= search.size()) {
    size_t end = search.find(PATH_SEPARATOR, start);
    if (end == std::string::npos) end = search.size();
    // An empty entry would mean the current folder; it is not searched.
    if (end > start) {
      fs::path candidate = fs::path(search.substr(start, end - start)) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace taldrin
