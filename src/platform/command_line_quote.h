// Windows hands a program one command-line string, which the program's C
// runtime splits into arguments again. These build that string so that the
// child sees exactly the arguments it was given (the MSVCRT splitting rules).
// Plain text work, so it is tested on every build.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace taldrin {

// One argument as it must appear on the command line.
std::string quote_windows_argument(std::string_view arg);

// The program path in quotes (paths cannot contain quotes) and every
// argument quoted, separated by single spaces.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace taldrin
