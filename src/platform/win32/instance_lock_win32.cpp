#include "platform/instance_lock.h"

#include <windows.h>

#include "platform/win32/named_mutex_win32.h"

namespace taldrin {
namespace {

constexpr const wchar_t* SHARED_MUTEX = L"Global\\TaldrinTracker";
constexpr const wchar_t* ACCOUNT_MUTEX_PREFIX = L"Global\\TaldrinTracker-";

}  // namespace

bool claim_instance_lock(const std::filesystem::path&) {
  // Both are taken at every start: the account's own, and the shared one
  // while it is free, so an older build of this account still sees it.
  const MutexSight own = claim_named_mutex(ACCOUNT_MUTEX_PREFIX + account_sid());
  const MutexSight shared = claim_named_mutex(SHARED_MUTEX);
  return no_tracker_of_this_account(own, shared);
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace taldrin
