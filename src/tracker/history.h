// The player's own record of finished sessions, session_history.json in the
// profile: the newest sessions the tracker queued, each with its record
// members and whether a delivery has carried it to the server. It exists for
// the control page; the queue stays the source of truth, so nothing here ever
// fails outward, and a broken file is set aside and started afresh.
// Every access goes through one process-wide history lock (never held with
// the queue lock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json_form.h"
#include "tracker/clock.h"
#include "tracker/play_days.h"

namespace taldrin {

constexpr std::size_t HISTORY_KEEP = 200;
constexpr std::size_t HISTORY_SHOWN = 50;

// The kept sessions, oldest first, each a session record with "delivered".
Json history_load();

// Adds a record that was just queued, as not yet delivered; the oldest
// beyond HISTORY_KEEP drop out.
void history_add(const Json& record);

// Marks delivered the kept sessions that equal records of a delivery the
// server took; each record marks at most one session.
void history_mark_delivered(const Json& records);

// The history belongs to the player `player_id` on `server`: one kept for
// another player is set aside (session_history.previous-{local time}.json)
// and an empty one begins. A history without owner is adopted.
void history_claim(const std::string& server, std::int64_t player_id);

// Grows with every change of the history in this process, so that the page
// fetches it again only when it changed.
std::uint64_t history_revision();

// The answer of the page's history route: {"sessions": the HISTORY_SHOWN
// newest, newest first, "days": play_days of every kept session}.
Json history_view(TimePoint now, const LocalCalendar& calendar = {});

}  // namespace taldrin
