// The program's version and build kind, as the start line, the update check
// and the status snapshot report them.
#pragma once
#include <string_view>

namespace taldrin {

constexpr std::string_view VERSION = "1.9.0";

// True in the packaged release build of the executable (CMake option
// TALDRIN_FROZEN), false in development builds.
constexpr bool FROZEN = TALDRIN_FROZEN;

}  // namespace taldrin
