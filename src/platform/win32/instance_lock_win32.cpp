#include "platform/instance_lock.h"

#include <windows.h>

namespace taldrin {
namespace {

constexpr const wchar_t* MUTEX_NAME = L"Global\\TaldrinTracker";
constexpr DWORD ALREADY_EXISTS = ERROR_ALREADY_EXISTS;  // 183

}  // namespace

bool claim_instance_lock(const std::filesystem::path&) {
  // Created without ownership; the handle is never closed, so the mutex
  // lives exactly as long as this process.
  CreateMutexW(nullptr, FALSE, MUTEX_NAME);
  return GetLastError() != ALREADY_EXISTS;
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace taldrin
