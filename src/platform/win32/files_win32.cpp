/*
 * Reads whole files and replaces them on Windows: replace_file writes a uniquely named temporary
 * file beside the target, flushes and closes it, then renames it over the target, retrying while
 * another process briefly holds it open. When asked, the temporary file is created with a
 * protected DACL giving only the current user full access, so the file taking the target's place
 * carries that descriptor; is_owner_only checks a file against the same rule. Folder restriction
 * is left to inheritance.
 */
#include "platform/files.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <memory>
#include <vector>

namespace taldrin {
namespace {

// A virus scanner, an indexer or a backup that has the file open blocks the
// rename for a moment; the save waits that out instead of failing.
constexpr int RENAME_TRIES = 20;
constexpr DWORD RENAME_PAUSE_MS = 25;

std::filesystem::path temp_name_beside(const std::filesystem::path& path) {
  // The process ID and a process-wide atomic counter keep names apart across threads and
  // processes, e.g. "save.json.tmp-4120-0"; CREATE_NEW then fails rather than overwriting a taken
  // name.
  static std::atomic<unsigned> counter{0};
  auto name = path.filename().native() + L".tmp-" + std::to_wstring(GetCurrentProcessId()) +
              L"-" + std::to_wstring(counter++);
  return path.parent_path() / name;
}

// "S-1-5-21-…" of the user this process runs as, or empty.
std::wstring current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This first call only asks for the size the TOKEN_USER needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  std::wstring result;
  if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) {
      result = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return result;
}

// A protected DACL with one entry: full access for the current user.
struct OwnerOnlyDescriptor {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ~OwnerOnlyDescriptor() { if (sd) LocalFree(sd); }
  bool make() {
    const std::wstring sid = current_user_sid();
    if (sid.empty()) return false;
    // D: is the DACL, P marks it protected so no inherited entries join it, and the one A entry
    // grants FA (full access) to the SID.
    const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                                nullptr) != 0;
  }
};

bool briefly_blocked(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // At most 20 tries with 25 ms pauses, about half a second of waiting in all; any error other
  // than the three brief blockings ends it at once.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    if (attempt == RENAME_TRIES || !briefly_blocked(GetLastError())) return false;
    Sleep(RENAME_PAUSE_MS);
  }
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char buf[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr)) && got > 0) data.append(buf, got);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return data;
}

bool replace_file(const std::filesystem::path& path, std::string_view data, bool owner_only) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  OwnerOnlyDescriptor descriptor;
  if (owner_only) {
    if (!descriptor.make()) return false;
    sa.lpSecurityDescriptor = descriptor.sd;
  }
  const auto tmp = temp_name_beside(path);
  // No sharing while it is written, so nothing else reads a half-written file.
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !data.empty()) {
    // Pieces of at most 1 MiB fit a DWORD; a write of zero bytes counts as failure so the loop
    // cannot spin.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 20)), wrote = 0;
    ok = WriteFile(h, data.data(), chunk, &wrote, nullptr) && wrote > 0;
    data.remove_prefix(wrote);
  }
  // Flushed before the rename so the data is on disk before the name points at it; any failure
  // deletes the temporary file and leaves the old one untouched.
  ok = FlushFileBuffers(h) && ok;
  ok = CloseHandle(h) && ok;
  if (ok && rename_over(tmp, path)) return true;
  DeleteFileW(tmp.c_str());
  return false;
}

bool restrict_folder_to_owner(const std::filesystem::path&) {
  // Beneath the user's own profile folder, whose rules it inherits.
  return true;
}

bool is_owner_only(const std::filesystem::path& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const std::wstring user = current_user_sid();
  // A null DACL gives everyone access, so it counts as not owner-only; otherwise every
  // access-allowed entry must name the current user's SID, and other entry types are passed over.
  bool only_user = dacl != nullptr;
  for (DWORD i = 0; only_user && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) { only_user = false; break; }
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(&ace->SidStart, &text)) { only_user = false; break; }
    only_user = user == text;
    LocalFree(text);
  }
  LocalFree(sd);
  return only_user;
}

}  // namespace taldrin
