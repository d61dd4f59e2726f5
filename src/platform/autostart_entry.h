// The per-user entry that starts the program when the user signs in: the
// value "TaldrinTracker" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run
// on Windows, an XDG autostart file (taldrin-tracker.desktop) on Linux.
#pragma once
#include <stdexcept>
#include <string>

namespace taldrin {

// True when the entry exists, whatever its data; false on any failure.
bool autostart_entry_exists();

// Writes the entry with `command` (the quoted program path and its options),
// replacing its data. Throws std::runtime_error with the system's reason.
void write_autostart_entry(const std::string& command);

// Removes the entry; a missing entry counts as removed. Throws
// std::runtime_error with the system's reason.
void remove_autostart_entry();

}  // namespace taldrin
