// The checkpoint: the sessions open right now, each written as the record it
// would become if it closed at the moment of writing. The tracker rewrites it
// while games run and removes it when they close, so after a crash, a kill
// or a power cut the next start finds it and queues what was played up to
// its last write; a clean end never leaves one behind.
#pragma once
#include <filesystem>

#include "common/json_form.h"

namespace taldrin {

// running_sessions.json in the profile directory.
std::filesystem::path checkpoint_file();

// Replaces the checkpoint by `records`, an array of session records, in one
// atomic step. False when it could not be written (the old one stays).
bool save_checkpoint(const Json& records);

// Removes the checkpoint; a missing one is fine.
void remove_checkpoint();

// At start, before the first cycle: queues the sessions of a checkpoint left
// behind, as they stood at its last write ("nach unerwartetem Ende
// übernommen: {title} — {minutes} min", shorter than a minute dropped), and
// removes it. A record already queued is not queued again, so a start that
// dies halfway through this recovers nothing twice. A checkpoint that cannot
// be read or is not an array of session records is moved aside
// (running_sessions.broken-{local time}.json) with a log line, never used.
// Returns how many sessions were queued.
int recover_checkpoint();

}  // namespace taldrin
