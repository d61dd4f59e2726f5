// The full executable paths of the running processes, as the system reports
// them (Win32 form on Windows), in enumeration order. Processes that cannot be
// opened or queried are silently missing; nothing fails outward.
#pragma once
#include <string>
#include <vector>

namespace taldrin {

std::vector<std::string> running_executables();

}  // namespace taldrin
