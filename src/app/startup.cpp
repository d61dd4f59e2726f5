#include "app/startup.h"

#include <thread>

#include "app/single_instance.h"
#include "app/tray.h"
#include "common/errors.h"
#include "common/update_state.h"
#include "epic/epic_login.h"
#include "platform/console.h"
#include "platform/power_events.h"
#include "platform/session_end.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "server/taldrin.h"
#include "tracker/checkpoint.h"
#include "tracker/sign_in.h"
#include "tracker/tracker.h"
#include "ui/control_server.h"
#include "update/restart_handover.h"
#include "update/self_update.h"
#include "update/update_offer.h"
#include "window/control_key.h"
#include "window/window.h"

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

SignInOptions sign_in_options(const Arguments& args) {
  return {args.value("--server"), args.value("--user"), args.value("--password"),
          !args.has("--no-epic")};
}

// The poll thread: a background thread that never keeps the process alive.
void start_poll_thread(Tracker& tracker) {
  std::thread([&tracker] { tracker.run(); }).detach();
}

// Windows ends the session (sign-out, shutdown) and the process with it:
// the running games go into the queue first, which survives whatever comes
// next, then a delivery while the time Windows grants lasts.
void save_running_sessions(Tracker& tracker) {
  log("Windows beendet die Sitzung \xE2\x80\x94 laufende Spiele kommen in die Warteschlange");
  tracker.queue_running();
  tracker.flush();
}

// The update check at start. True when the program restarted into a
// new build and this process must end. `normalised` gets the address.
bool update_at_start(const Arguments& args, const std::string& server, std::string& normalised) {
  if (server.empty() || args.has("--no-update")) return false;
  // A blank address (only spaces or slashes) ends the start here.
  normalised = Taldrin::_normalize(server);
  if (args.has("--daemon") || args.has("--auto-update")) {
    // When the new build cannot be started, the old one is back and runs on.
    if (auto path = check_update(normalised)) return restart_into(*path, args.list());
    return false;
  }
  Json offer = fetch_update_info(normalised);
  if (!offer.is_null()) log("Update " + offer.value("version", std::string()) + " steht bereit — warte auf Bestätigung");
  set_pending_update(std::move(offer));
  return false;
}

// Tray mode: the control server, the instance file, the update watcher and the
// tray icon; the window in this process when no tray icon can be shown.
void run_tray_mode(Tracker& tracker, const Arguments& args, const std::string& update_server) {
  const std::string url = start_ui_server(tracker);
  note_running(url, control_key());
  log("Oberfläche unter " + url);
  if (!update_server.empty()) {
    std::thread([&tracker, update_server] { update_watcher(tracker, update_server); }).detach();
  }
  try {
    run_tray(tracker, url, !args.has("--silent"));
  } catch (const std::exception& e) {
    log(std::string("Kein Infobereich-Symbol verfügbar (") + e.what() + ") — zeige nur das Fenster.");
    run_window(url);
  }
}

void run_tracker(const Arguments& args) {
  // A Ctrl+C during the start-up sign-in is kept and ends the run right after.
  listen_for_interrupt();
  // Started by an update: the replaced tracker ends first.
  wait_for_replaced_process();
  if (!single_instance()) {
    log(wake_running() ? "läuft bereits — hole das Fenster nach vorn"
                       : "läuft bereits, das Fenster ließ sich aber nicht holen");
    return;
  }
  cleanup_old_build();
  cleanup_logs();
  log(start_line(args));
  // Sessions that a crash, a kill or a power cut left open count up to the
  // last checkpoint; taken over before anything else can queue or deliver.
  recover_checkpoint();

  std::string update_server;
  if (update_at_start(args, server_address(args), update_server)) return;

  // The process's one tracker lives until the process ends: it is never
  // destroyed, so the poll thread may still be finishing a cycle at exit.
  static Tracker* const process_tracker = build_tracker(sign_in_options(args)).release();
  Tracker& tracker = *process_tracker;
  watch_power_changes([&tracker](PowerChange change) {
    change == PowerChange::suspending ? tracker.machine_suspending() : tracker.machine_resumed();
  });
  start_poll_thread(tracker);
  watch_session_end([&tracker] { save_running_sessions(tracker); });

  if (args.has("--daemon")) {
    wait_for_interrupt();
  } else {
    run_tray_mode(tracker, args, update_server);
  }
  tracker.shutdown();
}

}  // namespace

void tracker_main(const Arguments& args) {
  init_profile();
  if (auto url = args.value("--window")) {
    take_inherited_control();
    run_window(*url);
    return;
  }
  if (auto url = args.value("--epic-login")) {
    take_inherited_control();
    run_epic_login(*url);
    return;
  }
  run_tracker(args);
}

int run_guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    // Not only a TaldrinError: a start-up that fails in any other way (no
    // loopback socket, say) must not end silently either.
    log(std::string("Fehler: ") + e.what());
    if (!stdout_attached()) show_error_box(APP_TITLE, e.what());
    return 1;
  }
  return 0;
}

}  // namespace taldrin
