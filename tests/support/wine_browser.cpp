/*
 * Under Wine, ScopedWineBrowser replaces the per-user registry value listing browsers with "true"
 * and puts back the earlier value, or deletes the value if there was none; on Windows without
 * Wine, and outside Windows, it does nothing. The destructor first waits up to ten seconds for
 * every winebrowser.exe to end.
 */
#include "support/window_world.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/process_list.h"
#include "support/stand_in.h"
#endif

namespace taldrin::testing {
namespace {

#ifdef _WIN32
constexpr const wchar_t* WINE_BROWSER_KEY = L"Software\\Wine\\WineBrowser";
constexpr const wchar_t* WINE_BROWSER_VALUE = L"Browsers";
constexpr const wchar_t* NO_BROWSER = L"true";
constexpr const char* WINE_BROWSER_PROGRAM = "winebrowser.exe";
constexpr auto BROWSER_START_LIMIT = std::chrono::seconds(10);

bool wine_browser_running() {
  const std::vector<std::string> exes = running_executables();
  return std::any_of(exes.begin(), exes.end(), [](const std::string& path) {
    // Only the file name is compared, without regard to case, so winebrowser.exe matches in any
    // folder.
    return _stricmp(std::filesystem::path(path).filename().string().c_str(), WINE_BROWSER_PROGRAM) == 0;
  });
}

// A browser start is handed to winebrowser.exe, which reads the browser list
// only once it runs: the list may go back only after it has finished.
void wait_for_wine_browser() { wait_until([] { return !wine_browser_running(); }, BROWSER_START_LIMIT); }

std::optional<std::wstring> read_browsers() {
  wchar_t buf[1024];
  // RegGetValueW takes the size in bytes; a value too long for the buffer fails and reads as
  // absent.
  DWORD size = sizeof(buf);
  if (RegGetValueW(HKEY_CURRENT_USER, WINE_BROWSER_KEY, WINE_BROWSER_VALUE, RRF_RT_REG_SZ, nullptr,
                   buf, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buf);
}

void write_browsers(const std::optional<std::wstring>& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, WINE_BROWSER_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    // If the key cannot be opened or created, the change is skipped.
    return;
  }
  if (value) {
    RegSetValueExW(key, WINE_BROWSER_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    // nullopt deletes the value, so a list that did not exist before is removed again instead of
    // being left empty.
    RegDeleteValueW(key, WINE_BROWSER_VALUE);
  }
  RegCloseKey(key);
}
#endif

}  // namespace

bool WindowWorld::under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // The check relies on ntdll exporting wine_get_version only under Wine.
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

ScopedWineBrowser::ScopedWineBrowser() {
#ifdef _WIN32
  if (!WindowWorld::under_wine()) return;
  // active_ is set only here, so the destructor touches the registry only when the constructor
  // did.
  active_ = true;
  old_ = read_browsers();
  write_browsers(std::wstring(NO_BROWSER));
#endif
}

ScopedWineBrowser::~ScopedWineBrowser() {
#ifdef _WIN32
  if (!active_) return;
  wait_for_wine_browser();
  write_browsers(old_);
#endif
}

}  // namespace taldrin::testing
