/*
 * Reads and sets this process's environment variables through the wide-character API, converting
 * names and values between UTF-8 and UTF-16.
 */
#include "platform/env.h"

#include <windows.h>

#include "common/text.h"

namespace taldrin {

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wname = utf8_to_wide(name);
  // A size of zero means either an unset or an empty variable; clearing the last error first lets
  // the check below tell the two apart.
  SetLastError(0);
  DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(size, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), size);
  buf.resize(got);
  return wide_to_utf8(buf);
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wname = utf8_to_wide(name);
  if (value) SetEnvironmentVariableW(wname.c_str(), utf8_to_wide(*value).c_str());
  else SetEnvironmentVariableW(wname.c_str(), nullptr);
}

}  // namespace taldrin
