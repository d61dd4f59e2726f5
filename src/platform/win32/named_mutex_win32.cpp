#include "platform/win32/named_mutex_win32.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace taldrin {
namespace {

// The SID of one kind (TokenUser, TokenOwner) of this process's token.
std::vector<unsigned char> token_sid(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> info(size);
  std::vector<unsigned char> sid;
  if (size && GetTokenInformation(token, kind, info.data(), size, &size)) {
    // TOKEN_USER and TOKEN_OWNER both begin with the SID's pointer.
    PSID p = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                               : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    sid.assign(static_cast<unsigned char*>(p), static_cast<unsigned char*>(p) + GetLengthSid(p));
  }
  CloseHandle(token);
  return sid;
}

// Whether the object's owner is this account: its user, or the default owner
// its objects get (an elevated administrator's objects belong to the group).
bool owned_by_this_account(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &sd) != ERROR_SUCCESS)
    return false;
  bool ours = false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    std::vector<unsigned char> mine = token_sid(kind);
    if (!mine.empty() && owner && EqualSid(owner, mine.data())) ours = true;
  }
  LocalFree(sd);
  return ours;
}

}  // namespace

std::wstring account_sid() {
  std::vector<unsigned char> sid = token_sid(TokenUser);
  if (sid.empty()) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid.data(), &text)) return {};
  std::wstring result = text;
  LocalFree(text);
  return result;
}

MutexSight claim_named_mutex(const std::wstring& name) {
  // Owner: the account's user; the access rules stay the default ones.
  PSECURITY_DESCRIPTOR sd = nullptr;
  const std::wstring sid = account_sid();
  if (!sid.empty()) {
    const std::wstring sddl = L"O:" + sid;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr);
  }
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  HANDLE h = CreateMutexW(sd ? &sa : nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (sd) LocalFree(sd);
  // There, but closed to this account: someone else's.
  if (!h) return {error == ERROR_ACCESS_DENIED, false};
  if (error != ERROR_ALREADY_EXISTS) return {false, true};
  const bool ours = owned_by_this_account(h);
  if (!ours) CloseHandle(h);
  return {true, ours};
}

}  // namespace taldrin
