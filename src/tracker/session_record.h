// A game session from its opening to its end: the open session the tracker
// holds, the record it becomes, and the one door through which every
// finished session enters the queue (ended, cut by sleep, or taken over after
// a crash), so the length rules and their log lines hold for all of them.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "common/json_form.h"
#include "tracker/clock.h"

namespace taldrin {

constexpr int MIN_SESSION_SECONDS = 60;
constexpr int MAX_SESSION_SECONDS = 86400;

// A game running now, keyed by its normalised title in TrackerState::active.
struct ActiveSession {
  std::string title;
  std::string store;
  TimePoint t0;
  std::string started_at;
  std::chrono::microseconds steady0{0};  // the steady clock at the opening: lengths come from it
};

// The record of `session` closed at `end`. "seconds" comes from the steady
// clock, which a wall-clock change does not move; the time stamps follow
// the wall clock and always lie exactly "seconds" apart (when the wall clock
// jumped meanwhile, the record is placed so that it ends at the new time).
Json session_record(const ActiveSession& session, const ClockReading& end);

// Queues `record` when it lasted MIN_SESSION_SECONDS to MAX_SESSION_SECONDS
// and logs `line(title, minutes)`; otherwise logs "verworfen: {title} nach
// {seconds}s" and drops it. True when queued.
bool queue_session(const Json& record,
                   const std::function<std::string(const std::string&, long long)>& line);

// "{what}: {title} — {minutes} min", the form of every line of a kept session.
std::string session_line(const std::string& what, const std::string& title, long long minutes);

}  // namespace taldrin
