// Process paths on Linux: the targets of the /proc/<pid>/exe links that this
// user may read, in the order /proc lists the processes.
#include "platform/process_list.h"

#include <filesystem>

#include "common/text.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* PROC_DIR = "/proc";

bool is_process_id(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<std::string> running_executables() {
  std::vector<std::string> paths;
  std::error_code ec;
  fs::directory_iterator it(PROC_DIR, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!is_process_id(it->path().filename().string())) continue;
    std::error_code link_ec;
    fs::path exe = fs::read_symlink(it->path() / "exe", link_ec);
    if (link_ec || exe.empty()) continue;
    paths.push_back(sanitize_utf8(exe.string()));
  }
  return paths;
}

}  // namespace taldrin
