#include "app/entry.h"

#include "app/startup.h"
#include "platform/console.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include "common/text.h"
#endif

namespace taldrin {

std::vector<std::string> command_line(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(wide_to_utf8(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

int run_program(const std::vector<std::string>& argv) {
  // A log line echoed into a pipe that was closed (`... | head`) must not end
  // the program before it has delivered what it holds.
  survive_closed_output();
  const Arguments args(argv);
  return run_guarded([&] { tracker_main(args); });
}

}  // namespace taldrin
