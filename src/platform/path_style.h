// The platform's path conventions, for code that composes and compares paths
// as text: the separator and whether file names match without regard to case.
#pragma once

namespace taldrin {

#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
constexpr bool FILE_NAMES_IGNORE_CASE = true;
// Launchers are found through the registry and Windows' folders, and the
// system reports process paths as they were opened.
constexpr bool LAUNCHERS_IN_HOME = false;
#else
constexpr char PATH_SEPARATOR = '/';
constexpr bool FILE_NAMES_IGNORE_CASE = false;
// Launchers keep their data under the user's home, and /proc reports process
// paths with every link resolved, so folders are resolved the same way.
constexpr bool LAUNCHERS_IN_HOME = true;
#endif

}  // namespace taldrin
