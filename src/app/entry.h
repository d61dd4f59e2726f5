// The program's entry around the start-up: the command line as UTF-8 and the
// top-level handler that turns an escaped TaldrinError into exit status 1.
#pragma once
#include <string>
#include <vector>

namespace taldrin {

// The argument list, the program's path first, as UTF-8 (on Windows taken
// from the wide command line, so non-ASCII arguments survive).
std::vector<std::string> command_line(int argc, char** argv);

// Runs the start-up under the top-level handler; returns the exit status.
int run_program(const std::vector<std::string>& argv);

}  // namespace taldrin
