// One named mutex as the single-instance check sees it: created or opened,
// its owner compared with this account.
#pragma once
#include <string>

#include "platform/instance_lock.h"

namespace taldrin {

// Creates or opens the mutex `name`. The handle stays open for the process's
// life when the mutex is new or this account's; one of another account is
// let go. A mutex this start creates is owned by the account's user, so a
// later start of the same account, elevated or not, recognises it.
MutexSight claim_named_mutex(const std::wstring& name);

// "S-1-5-21-…" of the account this process runs as, or empty.
std::wstring account_sid();

}  // namespace taldrin
