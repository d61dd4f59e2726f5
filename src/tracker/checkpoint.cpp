/*
 * Writes, clears and recovers the checkpoint file of running sessions in the profile directory.
 * save_checkpoint writes the whole array in one replace_file call. recover_checkpoint checks the
 * parsed file with the three predicates, moves an unusable file aside, and otherwise passes each
 * record not yet in the queue to queue_session, comparing records by their json_line text. After
 * recovery it removes the file, or overwrites it with an empty array when removal fails.
 */
#include "tracker/checkpoint.h"

#include <set>
#include <system_error>

#include "common/text.h"
#include "platform/files.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "tracker/clock.h"
#include "tracker/queue.h"
#include "tracker/session_record.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* CHECKPOINT_NAME = "running_sessions.json";
constexpr const char* BROKEN_PREFIX = "running_sessions.broken-";

bool is_text(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string();
}

bool is_session_record(const Json& record) {
  if (!record.is_object()) return false;
  for (const char* key : {"title", "store", "started_at", "ended_at"})
    if (!is_text(record, key)) return false;
  auto seconds = record.find("seconds");
  return seconds != record.end() && seconds->is_number_integer() && seconds->get<long long>() >= 0;
}

bool is_checkpoint(const Json& value) {
  if (!value.is_array()) return false;
  for (const auto& record : value)
    if (!is_session_record(record)) return false;
  return true;
}

// Keeps a checkpoint we cannot use beside the others, where a person can
// still look at it; it never turns into play time.
void set_aside(const fs::path& file) {
  // The new name carries the local time of the move and sits in the same directory as the
  // original.
  const auto target = file.parent_path() / (BROKEN_PREFIX + local_file_stamp(system_now()) + ".json");
  std::error_code ec;
  fs::rename(file, target, ec);
  // When the rename fails the file stays where it is; recover_checkpoint still returns 0, so
  // nothing from it is queued this time.
  if (ec) {
    log("Zwischenstand der laufenden Spiele ist unlesbar und l\xC3\xA4sst sich nicht beiseitelegen "
        "\xE2\x80\x94 er wird nicht \xC3\xBC" "bernommen");
    return;
  }
  log("Zwischenstand der laufenden Spiele war unlesbar und wurde beiseitegelegt: " +
      path_to_utf8(target.filename()));
}

}  // namespace

fs::path checkpoint_file() { return profile().dir / CHECKPOINT_NAME; }

bool save_checkpoint(const Json& records) { return replace_file(checkpoint_file(), json_line(records)); }

void remove_checkpoint() {
  std::error_code ec;
  fs::remove(checkpoint_file(), ec);
}

int recover_checkpoint() {
  const fs::path file = checkpoint_file();
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link counts as present and goes down the
  // read path.
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return 0;
  const auto bytes = read_file(file);
  const auto parsed = bytes ? json_parse(*bytes) : std::nullopt;
  if (!parsed || !is_checkpoint(*parsed)) {
    set_aside(file);
    return 0;
  }
  std::set<std::string> queued;
  // Records are keyed by their serialized text, so a record counts as queued only when every field
  // matches exactly.
  for (const auto& record : queue_load()) queued.insert(json_line(record));
  int taken = 0;
  for (const auto& record : *parsed) {
    // insert also records this one, so a record that appears twice inside the checkpoint is queued
    // once.
    if (!queued.insert(json_line(record)).second) continue;
    taken += queue_session(record, [](const std::string& title, long long minutes) {
      return session_line("nach unerwartetem Ende \xC3\xBC" "bernommen", title, minutes);
    });
  }
  fs::remove(file, ec);
  // A checkpoint that stays would be taken over again at the next start.
  if (ec && !replace_file(file, "[]"))
    log("Zwischenstand der laufenden Spiele l\xC3\xA4sst sich nicht entfernen: " + ec.message());
  return taken;
}

}  // namespace taldrin
