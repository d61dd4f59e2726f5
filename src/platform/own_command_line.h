// The running program's own argument list, the program's path first, as the
// system holds it: for the restart after an update confirmed on the page.
#pragma once
#include <string>
#include <vector>

namespace taldrin {

std::vector<std::string> own_command_line();

}  // namespace taldrin
