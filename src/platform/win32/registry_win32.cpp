// Registry text values through RegOpenKeyExW / RegQueryValueExW.
#include "platform/registry.h"

#include <windows.h>

#include <vector>

#include "common/text.h"

namespace taldrin {
namespace {

HKEY root_of(RegistryHive hive) {
  return hive == RegistryHive::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The value's raw data, or the reason there is none.
RegistryText query_text(HKEY key, const std::wstring& name) {
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return {RegistryStatus::no_value, {}};
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {RegistryStatus::unreadable, {}};
  // The value may grow between the two calls; retry with the size reported.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (rc == ERROR_MORE_DATA) {
      size = bytes;
      continue;
    }
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) break;
    std::wstring text(data.data(), bytes / sizeof(wchar_t));
    // A text value ends at its first zero character, as Windows' own readers
    // take it; whatever a writer left behind it is no part of the text.
    if (size_t zero = text.find(L'\0'); zero != std::wstring::npos) text.resize(zero);
    return {RegistryStatus::ok, wide_to_utf8(text)};
  }
  return {RegistryStatus::unreadable, {}};
}

}  // namespace

bool registry_available() { return true; }

RegistryText read_registry_text(RegistryHive hive, const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root_of(hive), utf8_to_wide(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return {RegistryStatus::no_key, {}};
  RegistryText result = query_text(handle, utf8_to_wide(name));
  RegCloseKey(handle);
  return result;
}

}  // namespace taldrin
