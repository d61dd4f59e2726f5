// The per-user entry that starts the program when the user signs in: the
// value "TaldrinTracker" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run
// on Windows, an XDG autostart file (taldrin-tracker.desktop) on Linux.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace taldrin {

// True when the entry is in force: on Windows when the value exists, whatever
// its data; on Linux when the desktop would start it (the user's file, else
// a system-wide one, and not switched off by Hidden=true). False on any failure.
bool autostart_entry_exists();

// Writes the entry that starts `program` with `option` (the path quoted as
// the format needs), replacing whatever it held. Throws std::runtime_error
// with the system's reason.
void write_autostart_entry(const std::filesystem::path& program, std::string_view option);

// Takes the entry out of force; a missing entry counts as removed. On Linux a
// file the program did not write is kept and marked Hidden=true instead. Throws
// std::runtime_error with the system's reason.
void remove_autostart_entry();

}  // namespace taldrin
