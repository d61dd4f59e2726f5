#include "platform/win32/named_mutex_win32.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <optional>

#include "support/wine.h"

namespace taldrin {
namespace {

std::wstring test_mutex_name(const wchar_t* what) {
  return L"Local\\TaldrinMutexTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + what;
}

// A mutex owned by the system account, as another account's would be; nullptr
// where this process may not make one (Windows refuses a foreign owner, Wine
// may allow it).
HANDLE foreign_mutex(const std::wstring& name) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1, &sd, nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  HANDLE h = CreateMutexW(&sa, FALSE, name.c_str());
  LocalFree(sd);
  if (!h) return nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR read = nullptr;
  bool system_owned = false;
  if (GetSecurityInfo(h, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &read) == ERROR_SUCCESS) {
    LPWSTR text = nullptr;
    if (owner && ConvertSidToStringSidW(owner, &text)) {
      system_owned = std::wstring(text) == L"S-1-5-18";
      LocalFree(text);
    }
    LocalFree(read);
  }
  if (!system_owned) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

TEST(NamedMutexWin32, NewAndOwnMutexesAreThisAccounts) {
  const MutexSight fresh = claim_named_mutex(test_mutex_name(L"neu"));
  EXPECT_FALSE(fresh.existed);
  EXPECT_TRUE(fresh.ours);
  // As an older build makes it: default security.
  HANDLE older = CreateMutexW(nullptr, FALSE, test_mutex_name(L"alt").c_str());
  ASSERT_NE(older, nullptr);
  const MutexSight seen = claim_named_mutex(test_mutex_name(L"alt"));
  EXPECT_TRUE(seen.existed);
  // Wine names another owner for a mutex made with default security.
  if (!testing::running_under_wine()) {
    EXPECT_TRUE(seen.ours);
    EXPECT_FALSE(no_tracker_of_this_account(fresh, seen));
  }
  CloseHandle(older);
  EXPECT_FALSE(account_sid().empty());
}

TEST(NamedMutexWin32, AnotherAccountsMutexStopsNoStart) {
  HANDLE foreign = foreign_mutex(test_mutex_name(L"fremd"));
  if (!foreign) GTEST_SKIP() << "this system makes no mutex with another owner";
  const MutexSight seen = claim_named_mutex(test_mutex_name(L"fremd"));
  EXPECT_TRUE(seen.existed);
  EXPECT_FALSE(seen.ours);
  EXPECT_TRUE(no_tracker_of_this_account(claim_named_mutex(test_mutex_name(L"eigen")), seen));
  CloseHandle(foreign);
}

}  // namespace
}  // namespace taldrin
