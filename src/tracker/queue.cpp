#include "tracker/queue.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "common/text.h"
#include "platform/files.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "tracker/clock.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

std::mutex g_queue_lock;
// The queue as it should be while the file cannot be written (a full disk, a
// folder made read-only): closed sessions wait here instead of vanishing, and
// the next save that succeeds writes them out. Kept with the file it belongs to.
struct Unsaved {
  fs::path file;
  Json records;
};
std::optional<Unsaved> g_unsaved;

bool is_record_array(const Json& v) {
  if (!v.is_array()) return false;
  for (const auto& item : v)
    if (!item.is_object()) return false;
  return true;
}

// The queue as read. `usable` is false when a file is in the way that could
// neither be used nor moved aside: it is then left as it is, never replaced.
struct Loaded {
  Json records = Json::array();
  bool usable = true;
};

// Keeps a file we cannot use beside the queue, so no play time vanishes.
bool set_aside(const fs::path& file) {
  const auto target = file.parent_path() /
                      ("pending_sessions.broken-" + local_file_stamp(system_now()) + ".json");
  std::error_code ec;
  fs::rename(file, target, ec);
  if (ec) {
    log("Warteschlange ist unlesbar und l\xC3\xA4sst sich nicht beiseitelegen \xE2\x80\x94 sie bleibt "
        "unangetastet");
    return false;
  }
  log("Warteschlange war unlesbar und wurde beiseitegelegt: " + path_to_utf8(target.filename()));
  return true;
}

bool missing(const fs::path& file) {
  std::error_code ec;
  return fs::symlink_status(file, ec).type() == fs::file_type::not_found;
}

Loaded load_locked() {
  const fs::path file = profile().queue_file;
  if (g_unsaved && g_unsaved->file == file) return g_unsaved->records;
  auto bytes = read_file(file);
  // A file that exists but cannot be read (access denied, I/O error) is as
  // broken as one that does not parse: never write over it.
  if (!bytes) return {Json::array(), missing(file) || set_aside(file)};
  auto parsed = json_parse(*bytes);
  if (parsed && is_record_array(*parsed)) return {*parsed, true};
  return {Json::array(), set_aside(file)};
}

void save_locked(const Json& records) {
  const fs::path file = profile().queue_file;
  if (replace_file(file, json_indented(records))) {
    g_unsaved.reset();
    return;
  }
  if (!g_unsaved || g_unsaved->file != file)
    log("Warteschlange lie\xC3\x9F sich nicht speichern \xE2\x80\x94 " + std::to_string(records.size()) +
        " Sitzungen bleiben im Speicher, bis es wieder gelingt");
  g_unsaved = Unsaved{file, records};
}

}  // namespace

Json queue_load() {
  std::lock_guard lock(g_queue_lock);
  return load_locked().records;
}

void queue_save(const Json& records) {
  std::lock_guard lock(g_queue_lock);
  save_locked(records);
}

void queue_add(const Json& record) {
  std::lock_guard lock(g_queue_lock);
  Loaded queue = load_locked();
  if (!queue.usable) {
    // The log keeps the record, so it can still be handed in later.
    log("Sitzung nicht eingereiht (Warteschlange blockiert): " + json_line(record));
    return;
  }
  queue.records.push_back(record);
  save_locked(queue.records);
}

void queue_remove_delivered(std::size_t count) {
  std::lock_guard lock(g_queue_lock);
  Loaded queue = load_locked();
  if (!queue.usable) return;
  const Json& records = queue.records;
  Json rest = Json::array();
  for (std::size_t i = count; i < records.size(); ++i) rest.push_back(records[i]);
  save_locked(rest);
}

}  // namespace taldrin
