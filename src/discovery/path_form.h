// Paths as text in their normal form: the form install folders are keyed by
// and library folders are compared in. Both platforms' forms are plain text
// rules, so each can be checked on either build.
#pragma once
#include <string>
#include <string_view>

namespace taldrin {

// Windows form: "/" becomes "\", doubled separators and "." components go,
// no trailing separator; the drive (or \\server\share) is kept; ".." stays.
std::string windows_normal_path(std::string_view path);
// POSIX form: the same rules with "/" as the only separator.
std::string posix_normal_path(std::string_view path);

// The normal form of this platform.
std::string normal_path(std::string_view path);

// The key of an install folder: the normal form, lower-cased (Unicode).
std::string folder_key(std::string_view path);

// Whether two paths name the same folder, compared as Windows does: normal
// forms without regard to case.
bool same_path(std::string_view a, std::string_view b);

// `base`, the platform separator and `name`, as text.
std::string join_path(std::string_view base, std::string_view name);

}  // namespace taldrin
