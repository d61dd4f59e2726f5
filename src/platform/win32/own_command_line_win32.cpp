/*
 * Splits the process's own command line into arguments by the Windows quoting rules, as UTF-8,
 * giving an empty list when splitting fails.
 */
#include "platform/own_command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "common/text.h"

namespace taldrin {

std::vector<std::string> own_command_line() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return args;
  for (int i = 0; i < count; ++i) args.push_back(wide_to_utf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace taldrin
