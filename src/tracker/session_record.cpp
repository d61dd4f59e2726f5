#include "tracker/session_record.h"

#include <algorithm>

#include "profile/log.h"
#include "tracker/history.h"
#include "tracker/queue.h"

namespace taldrin {
namespace {

// Wall and awake clock drift apart by a little over a long session (time
// synchronisation slews the wall clock); more than this is a clock change.
constexpr std::chrono::seconds WALL_JUMP_TOLERANCE{2};

}  // namespace

Json session_record(const ActiveSession& session, const ClockReading& end) {
  const auto elapsed = std::max(end.steady - session.steady0, std::chrono::microseconds(0));
  const TimePoint expected_end = session.t0 + elapsed;
  std::string started_at = session.started_at;
  std::string ended_at;
  const auto off = end.wall - expected_end;
  if (off <= WALL_JUMP_TOLERANCE && off >= -WALL_JUMP_TOLERANCE) {
    ended_at = utc_stamp(expected_end);
  } else {
    ended_at = utc_stamp(end.wall);
    started_at = utc_stamp(end.wall - elapsed);
  }
  Json record = Json::object();
  record["title"] = session.title;
  record["store"] = session.store;
  record["started_at"] = started_at;
  record["ended_at"] = ended_at;
  record["seconds"] = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return record;
}

bool queue_session(const Json& record,
                   const std::function<std::string(const std::string&, long long)>& line) {
  const std::string title = record.value("title", std::string());
  const long long seconds = record.value("seconds", 0LL);
  if (seconds < MIN_SESSION_SECONDS || seconds > MAX_SESSION_SECONDS) {
    log("verworfen: " + title + " nach " + std::to_string(seconds) + "s");
    return false;
  }
  queue_add(record);
  // The player's own record follows the queue from the same door.
  history_add(record);
  log(line(title, seconds / 60));
  return true;
}

std::string session_line(const std::string& what, const std::string& title, long long minutes) {
  return what + ": " + title + " \xE2\x80\x94 " + std::to_string(minutes) + " min";
}

}  // namespace taldrin
