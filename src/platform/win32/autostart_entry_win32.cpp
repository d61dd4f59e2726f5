/*
 * Manages the current user's autostart value in the Windows Run key: reports whether it exists,
 * writes it as the quoted program path followed by an option, or deletes it. Failures other than a
 * missing entry become std::runtime_error carrying the system's message text.
 */
#include "platform/autostart_entry.h"

#include <windows.h>

#include "common/text.h"

namespace taldrin {
namespace {

constexpr const wchar_t* _RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* _RUN_NAME = L"TaldrinTracker";

std::string system_message(LSTATUS code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0,
                           nullptr);
  // With no system text for the code, the message falls back to the number; the loop below strips
  // the line break that system messages end with.
  std::wstring msg = n ? std::wstring(text, n) : L"Fehlercode " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!msg.empty() && (msg.back() == L'\n' || msg.back() == L'\r' || msg.back() == L' '))
    msg.pop_back();
  return wide_to_utf8(msg);
}

// The Run key opened with `access`; it is never created.
HKEY open_run_key(REGSAM access) {
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, _RUN_KEY, 0, access, &key);
  if (rc != ERROR_SUCCESS) throw std::runtime_error(system_message(rc));
  return key;
}

}  // namespace

bool autostart_entry_exists() {
  HKEY key = nullptr;
  // A key that cannot be opened counts as no entry, not as an error.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, _RUN_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  LSTATUS rc = RegQueryValueExW(key, _RUN_NAME, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

void write_autostart_entry(const std::filesystem::path& program, std::string_view option) {
  HKEY key = open_run_key(KEY_SET_VALUE);
  // Quoting the path keeps spaces in a folder name from splitting the command at start-up.
  const std::wstring data = L"\"" + program.wstring() + L"\" " + utf8_to_wide(option);
  // The size is in bytes and includes the terminating null wide character.
  LSTATUS rc = RegSetValueExW(key, _RUN_NAME, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) throw std::runtime_error(system_message(rc));
}

void remove_autostart_entry() {
  HKEY key = open_run_key(KEY_SET_VALUE);
  LSTATUS rc = RegDeleteValueW(key, _RUN_NAME);
  RegCloseKey(key);
  // Deleting an entry that is already absent is not an error.
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) throw std::runtime_error(system_message(rc));
}

}  // namespace taldrin
