// The machine's sign that a tracker runs: on Windows named mutexes, whose
// handles stay open for the process's life and go with the process even when
// it is killed. Any account can create a name in the global namespace, so
// only a mutex owned by this account counts: every start takes the account's
// own "Global\TaldrinTracker-<SID>", and "Global\TaldrinTracker" (which older
// builds use) only when this account owns it.
#pragma once
#include <filesystem>

namespace taldrin {

// True when no other tracker of this account holds the sign (any failure
// counts as none). Linux has no named mutex: an advisory lock on
// `posix_lock_file` in the player's own profile, held until the process
// ends, plays its part.
bool claim_instance_lock(const std::filesystem::path& posix_lock_file);

// What a start found when it created or opened one named mutex.
struct MutexSight {
  bool existed = false;  // there before this start, or not to be opened at all
  bool ours = false;     // owned by this account
};

// Whether this start may run, from what it found of the account's own mutex
// and of the shared one: another account's mutex never stops it.
bool no_tracker_of_this_account(const MutexSight& own, const MutexSight& shared);

// This process's number, recorded in the instance file.
int current_process_id();

}  // namespace taldrin
