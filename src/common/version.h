// The program's version and build kind, as the start line, the update check
// and the status snapshot report them. Both are defined in version.cpp alone,
// so a build of the program with another version differs in that one object.
#pragma once
#include <string_view>

namespace taldrin {

// "1.9.0" unless the build sets another (CMake option TALDRIN_VERSION).
extern const std::string_view VERSION;

// True in the packaged release build of the executable (CMake option
// TALDRIN_FROZEN), false in development builds.
extern const bool FROZEN;

}  // namespace taldrin
