// The swap of the running executable for a downloaded one. A running file
// cannot be overwritten on Windows but can be renamed: it is moved aside as
// ".old.exe", and the new file, written first as ".new.exe", takes its name.
#pragma once
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace taldrin {

// The executable and its two swap files beside it.
struct SwapFiles {
  std::filesystem::path exe;
  std::filesystem::path new_exe;  // the download before the swap
  std::filesystem::path old_exe;  // the previous version after it
};

// For "X.exe": "X.new.exe" and "X.old.exe"; a name without extension gets
// the suffix appended.
SwapFiles swap_files_for(const std::filesystem::path& exe);

// Renames a file; the error code tells why it failed. Tests replace it.
using RenameFile =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)>;
void rename_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// A step of the swap failed; what() is the German reason.
class SwapError : public std::runtime_error {
 public:
  explicit SwapError(const std::string& what, bool new_build_kept = false)
      : std::runtime_error(what), new_build_kept(new_build_kept) {}
  // Neither build could be put under the program's name: the new one, at
  // .new.exe, must not be deleted, or no program would be left at all.
  bool new_build_kept;
};

// Writes `body` as .new.exe, deletes an .old.exe, moves the executable aside
// and the new file into its place, in this order. Throws SwapError when a
// step fails; when the last one fails the previous build is moved back, so
// the program's name always holds a working executable.
void swap_in(const SwapFiles& files, std::string_view body, const RenameFile& rename = rename_file);

// Undoes a finished swap: the new build goes back to .new.exe and the
// previous one back under the program's name. False when that fails.
bool swap_back(const SwapFiles& files, const RenameFile& rename = rename_file);

}  // namespace taldrin
