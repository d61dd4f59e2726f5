// The queue file pending_sessions.json: finished sessions waiting for
// delivery, oldest first. Every access goes through one process-wide queue
// lock; adding and removing are each one load-change-save step under it.
#pragma once
#include <cstddef>

#include "common/json_form.h"

namespace taldrin {

// The queued records; an empty array when the file is missing or unreadable.
// After a failed save the records kept in memory (see queue_save).
// A file that holds something other than an array of objects is moved aside
// (pending_sessions.broken-{local time}.json) with a log line, never lost.
Json queue_load();

// Replaces the queue file by `records`. When the file cannot be written the
// records stay in memory, logged once, and are what the queue holds until a
// later save succeeds: a full disk costs no play time while the program runs.
void queue_save(const Json& records);

// Appends one record.
void queue_add(const Json& record);

// Drops the first `count` records (those a delivery sent), keeping the rest.
void queue_remove_delivered(std::size_t count);

}  // namespace taldrin
