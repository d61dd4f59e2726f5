/*
 * Finds the folder of the running program from its main module's path, giving an empty path when
 * that path cannot be read whole.
 */
#include "platform/executable_dir.h"

#include <windows.h>

#include <vector>

namespace taldrin {
namespace {

constexpr DWORD MAX_PATH_CHARS = 32768;

}  // namespace

std::filesystem::path executable_dir() {
  std::vector<wchar_t> buf(MAX_PATH_CHARS);
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return {};
  return std::filesystem::path(std::wstring(buf.data(), n)).parent_path();
}

}  // namespace taldrin
