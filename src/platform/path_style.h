// The platform's path conventions, for code that composes and compares paths
// as text: the separator and whether file names match without regard to case.
#pragma once

namespace taldrin {

#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
constexpr bool FILE_NAMES_IGNORE_CASE = true;
#else
constexpr char PATH_SEPARATOR = '/';
constexpr bool FILE_NAMES_IGNORE_CASE = false;
#endif

}  // namespace taldrin
