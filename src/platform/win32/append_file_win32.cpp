#include "platform/append_file.h"

#include <windows.h>

#include <algorithm>

namespace taldrin {
namespace {

constexpr size_t MAX_CHUNK = 1u << 20;

}  // namespace

bool append_file(const std::filesystem::path& path, std::string_view data) {
  // FILE_APPEND_DATA alone makes every write go to the end of the file, even
  // when another process appended meanwhile; the sharing flags let others
  // read, append, rename or delete the file while we hold it.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min(data.size(), MAX_CHUNK)), wrote = 0;
    ok = WriteFile(h, data.data(), chunk, &wrote, nullptr) && wrote > 0;
    data.remove_prefix(wrote);
  }
  return CloseHandle(h) && ok;
}

}  // namespace taldrin
