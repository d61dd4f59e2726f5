// Whole-file reading and crash-safe whole-file replacement. Every file the
// program keeps (settings, queue, cookies, tokens) is written through
// replace_file, so a crash or a full disk never leaves a half-written file.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace taldrin {

// The whole file as bytes; nullopt when it is missing or cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes `data` to a new temporary file in the same folder and renames it over
// `path`. On Linux every file is created with mode 0600. With `owner_only`
// the file is readable and writable by the current user only from its first
// byte also on Windows (a protected DACL naming only the current user). Returns false and leaves `path` untouched
// when anything fails.
bool replace_file(const std::filesystem::path& path, std::string_view data, bool owner_only = false);

// Makes a folder reachable by the current user only: mode 0700 on Linux,
// also for a folder made earlier with a wider mode. On Windows the folder
// keeps what it inherits from the user's own profile folder. False when the
// mode could not be set.
bool restrict_folder_to_owner(const std::filesystem::path& folder);

// True when only the current user may read the file (used by tests and checks).
bool is_owner_only(const std::filesystem::path& path);

}  // namespace taldrin
