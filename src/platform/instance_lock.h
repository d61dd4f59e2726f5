// The machine's sign that a tracker runs: on Windows the named mutex
// "Global\TaldrinTracker", whose handle stays open for the process's life and
// goes with the process even when it is killed.
#pragma once
#include <filesystem>

namespace taldrin {

// True when no other tracker holds the sign (any failure counts as none).
// Linux has no named mutex: an advisory lock on `posix_lock_file`, held until
// the process ends, plays its part.
bool claim_instance_lock(const std::filesystem::path& posix_lock_file);

// This process's number, recorded in the instance file.
int current_process_id();

}  // namespace taldrin
