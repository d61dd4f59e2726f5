/*
 * Decides whether a file counts as readable by its owner alone. is_owner_only answers first, and
 * on Windows a file it rejects still passes when every allow entry of its access list names the
 * current user or the local system account.
 */
#include "support/owner_only_check.h"

#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>
#endif

namespace taldrin::testing {

#ifdef _WIN32
namespace {

constexpr const wchar_t* SYSTEM_SID = L"S-1-5-18";

std::wstring sid_text(PSID sid) {
  LPWSTR text = nullptr;
  // Gives an empty string when the SID cannot be converted; the converted text is released with
  // LocalFree.
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring out = text;
  LocalFree(text);
  return out;
}

std::wstring current_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // The first call only learns the buffer size; a size of zero leaves the user empty.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  std::wstring out;
  if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size))
    out = sid_text(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  CloseHandle(token);
  return out;
}

}  // namespace

bool only_owner_can_read(const std::filesystem::path& path) {
  if (is_owner_only(path)) return true;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const std::wstring user = current_user();
  // A null access list or an unknown current user gives false. Only allow entries are compared;
  // deny and other entry types do not change the answer.
  bool only = dacl != nullptr && !user.empty();
  for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    // An entry that cannot be read makes the answer false and ends the loop.
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) only = false;
    else if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
      std::wstring who = sid_text(&ace->SidStart);
      only = who == user || who == SYSTEM_SID;
    }
  }
  LocalFree(sd);
  return only;
}
#else
bool only_owner_can_read(const std::filesystem::path& path) { return is_owner_only(path); }
#endif

}  // namespace taldrin::testing
