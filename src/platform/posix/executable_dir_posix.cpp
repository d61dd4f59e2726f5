/*
 * Finds the folder of the running program through /proc/self/exe; the result is empty when the
 * link cannot be read.
 */
#include "platform/executable_dir.h"

namespace taldrin {

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace taldrin
