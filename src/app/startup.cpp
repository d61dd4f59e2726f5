#include "app/startup.h"

#include <thread>

#include "common/errors.h"
#include "platform/console.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "server/taldrin.h"
#include "tracker/sign_in.h"
#include "tracker/tracker.h"
#include "ui/window.h"

namespace taldrin {
namespace {

constexpr const char* APP_TITLE = "Taldrin-Tracker";

// The server address for this run: --server, else the settings key `server`.
std::string server_address(const Arguments& args) {
  if (auto v = args.value("--server")) return *v;
  const Json config = load_config();
  auto it = config.find("server");
  return (it != config.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The poll thread: a background thread that never keeps the process alive.
void start_poll_thread(Tracker& tracker) {
  std::thread([&tracker] { tracker.run(); }).detach();
}

void run_tracker(const Arguments& args) {
  // A Ctrl+C during the start-up sign-in is kept and ends the run right after.
  listen_for_interrupt();
  cleanup_logs();
  log(start_line(args));

  const std::string server = server_address(args);
  if (!server.empty() && !args.has("--no-update")) {
    // A blank address (only spaces or slashes) ends the start here.
    Taldrin::_normalize(server);
  }

  // The process's one tracker lives until the process ends: it is never
  // destroyed, so the poll thread may still be finishing a cycle at exit.
  static Tracker* const process_tracker = build_tracker(args).release();
  Tracker& tracker = *process_tracker;
  start_poll_thread(tracker);

  // Without the tray icon and control page in this build, both tracker roles
  // run until the console interrupt.
  wait_for_interrupt();
  tracker.shutdown();
}

}  // namespace

void tracker_main(const Arguments& args) {
  init_profile();
  if (auto url = args.value("--window")) {
    run_window(*url);
    return;
  }
  run_tracker(args);
}

int run_guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const TaldrinError& e) {
    log(std::string("Fehler: ") + e.what());
    if (!stdout_attached()) show_error_box(APP_TITLE, e.what());
    return 1;
  }
  return 0;
}

}  // namespace taldrin
