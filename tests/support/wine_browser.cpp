#include "support/window_world.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace taldrin::testing {
namespace {

#ifdef _WIN32
constexpr const wchar_t* WINE_BROWSER_KEY = L"Software\\Wine\\WineBrowser";
constexpr const wchar_t* WINE_BROWSER_VALUE = L"Browsers";
constexpr const wchar_t* NO_BROWSER = L"true";

std::optional<std::wstring> read_browsers() {
  wchar_t buf[1024];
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
    return;
  }
  if (value) {
    RegSetValueExW(key, WINE_BROWSER_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, WINE_BROWSER_VALUE);
  }
  RegCloseKey(key);
}
#endif

}  // namespace

bool WindowWorld::under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

ScopedWineBrowser::ScopedWineBrowser() {
#ifdef _WIN32
  if (!WindowWorld::under_wine()) return;
  active_ = true;
  old_ = read_browsers();
  write_browsers(std::wstring(NO_BROWSER));
#endif
}

ScopedWineBrowser::~ScopedWineBrowser() {
#ifdef _WIN32
  if (active_) write_browsers(old_);
#endif
}

}  // namespace taldrin::testing
