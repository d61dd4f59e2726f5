/*
 * Reads this process's arguments from /proc/self/cmdline, where each one ends in a NUL; an
 * unreadable file gives no arguments.
 */
#include "platform/own_command_line.h"

#include "platform/files.h"

namespace taldrin {

std::vector<std::string> own_command_line() {
  const std::string all = read_file("/proc/self/cmdline").value_or("");
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace taldrin
