// The update offer the player confirms on the page: the confirmation starts
// one update worker, and a watcher looks for newer versions every six hours.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json_form.h"

namespace taldrin {

class Tracker;

constexpr std::chrono::seconds UPDATE_CHECK_SECONDS{21600};
// How long the page shows "done" before the restart.
constexpr std::chrono::milliseconds DONE_PAUSE{1500};

// The answer of POST /update: {"ok": true, "state": "busy"} or
// {"error": "Kein Update vorgemerkt."}. Never throws.
Json start_update(Tracker& tracker);

// Looks for a newer version on `server` until the tracker's stop signal.
void update_watcher(Tracker& tracker, const std::string& server);

// What the worker and the watcher do to the world; tests replace them.
struct UpdateActions {
  std::function<std::optional<std::string>(const std::string& server, const Json& offer)> apply;
  std::function<bool(const std::string& path, const std::vector<std::string>& argv)> restart;
  std::function<std::vector<std::string>()> argv;
  std::function<void()> close_window;
  std::function<void()> remove_tray_icon;
  std::function<void()> end_process;
  std::function<Json(const std::string& server)> fetch;
  std::chrono::milliseconds done_pause = DONE_PAUSE;
  std::chrono::milliseconds check_interval = UPDATE_CHECK_SECONDS;
};

// The program's own: apply_update, restart_into, the process's own command
// line, close_window, the tray icon's removal, an immediate exit with status
// 0, fetch_update_info.
UpdateActions program_update_actions();

Json _start_update(Tracker& tracker, const UpdateActions& actions);
// The worker's steps, on the calling thread.
void _update_worker(Tracker& tracker, const UpdateActions& actions);
void _update_watcher(Tracker& tracker, const std::string& server, const UpdateActions& actions);

}  // namespace taldrin
