/*
 * Replaces an executable with a downloaded build using one write and a series of renames, and can
 * undo a finished swap. swap_files_for derives the two sibling paths. swap_in writes the body,
 * clears the old slot and renames through the RenameFile it is given, so tests can make single
 * steps fail. swap_back reverses the two renames. Failed steps raise SwapError with a German
 * message, followed by the system's error text when there is one.
 */
#include "update/swap_files.h"

#include "common/text.h"
#include "platform/files.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

std::string name_of(const fs::path& p) { return path_to_utf8(p.filename()); }

[[noreturn]] void fail(const std::string& what, const std::error_code& ec) {
  // An empty error code, like the {} passed after a failed write, gives the bare message;
  // otherwise the system text follows in parentheses.
  throw SwapError(ec ? what + " (" + ec.message() + ")" : what);
}

void move(const RenameFile& rename, const fs::path& from, const fs::path& to) {
  std::error_code ec;
  rename(from, to, ec);
  if (ec) fail(name_of(from) + " ließ sich nicht in " + name_of(to) + " umbenennen", ec);
}

}  // namespace

SwapFiles swap_files_for(const fs::path& exe) {
  // All three paths start as copies of exe. replace_extension swaps only the last extension, so
  // "Tracker.v2.exe" gives "Tracker.v2.new.exe", and a name without an extension gets ".new.exe"
  // appended.
  SwapFiles files{exe, exe, exe};
  files.new_exe.replace_extension(".new.exe");
  files.old_exe.replace_extension(".old.exe");
  return files;
}

void rename_file(const fs::path& from, const fs::path& to, std::error_code& ec) { fs::rename(from, to, ec); }

void swap_in(const SwapFiles& files, std::string_view body, const RenameFile& rename) {
  // replace_file reports only success or failure, so no error code goes with the message; nothing
  // else has been touched yet.
  if (!replace_file(files.new_exe, body)) fail(name_of(files.new_exe) + " ließ sich nicht schreiben", {});
  std::error_code ec;
  fs::remove(files.old_exe, ec);  // no error when there is none
  if (ec) fail(name_of(files.old_exe) + " ließ sich nicht löschen", ec);
  // If this throws, the executable still lies under its own name.
  move(rename, files.exe, files.old_exe);
  try {
    move(rename, files.new_exe, files.exe);
  } catch (const SwapError& e) {
    // The executable is gone from its name now: the previous build goes back.
    std::error_code back;
    // A separate error code keeps e's reason intact for the combined message; new_build_kept is
    // set only when this rename also fails.
    rename(files.old_exe, files.exe, back);
    if (back) {
      throw SwapError(std::string(e.what()) + "; die bisherige Fassung liegt als " + name_of(files.old_exe) +
                          " bereit",
                      true);
    }
    // The move back succeeded, so the original SwapError is rethrown with new_build_kept false.
    throw;
  }
}

bool swap_back(const SwapFiles& files, const RenameFile& rename) {
  std::error_code ec;
  // First frees the program's name; when that fails, nothing has changed.
  rename(files.exe, files.new_exe, ec);
  if (ec) return false;
  rename(files.old_exe, files.exe, ec);
  if (!ec) return true;
  // The error of this last rename is not checked: the result is false either way.
  rename(files.new_exe, files.exe, ec);  // keep at least the new build in place
  return false;
}

}  // namespace taldrin
