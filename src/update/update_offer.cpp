#include "update/update_offer.h"

#include <cstdlib>
#include <thread>

#include "common/update_state.h"
#include "platform/own_command_line.h"
#include "platform/tray_icon.h"
#include "profile/log.h"
#include "tracker/tracker.h"
#include "update/self_update.h"
#include "window/window.h"

namespace taldrin {
namespace {

constexpr const char* MSG_NO_OFFER = "Kein Update vorgemerkt.";

std::string server_of(Tracker& tracker) {
  return tracker.with_state([](const TrackerState& s) { return s.client->server; });
}

}  // namespace

UpdateActions program_update_actions() {
  UpdateActions a;
  a.apply = apply_update;
  a.restart = restart_into;
  a.argv = own_command_line;
  a.close_window = close_window;
  a.remove_tray_icon = remove_tray_icon_now;
  // At once, without tearing down anything the other threads still use.
  a.end_process = [] { std::_Exit(0); };
  a.fetch = fetch_update_info;
  return a;
}

Json _start_update(Tracker& tracker, const UpdateActions& actions) {
  const Json busy = {{"ok", true}, {"state", "busy"}};
  switch (claim_update_worker()) {
    case UpdateClaim::no_offer: return {{"error", MSG_NO_OFFER}};
    case UpdateClaim::busy: return busy;
    case UpdateClaim::claimed: break;
  }
  try {
    // A background thread: it never keeps the process alive.
    std::thread([&tracker, actions] { _update_worker(tracker, actions); }).detach();
  } catch (const std::exception& e) {
    log(std::string("Update fehlgeschlagen: ") + e.what());
    set_update_state("error");
  }
  return busy;
}

void _update_worker(Tracker& tracker, const UpdateActions& actions) {
  const Json offer = update_status().offer;
  std::optional<std::string> path;
  try {
    path = actions.apply(server_of(tracker), offer);
  } catch (const std::exception& e) {
    log(std::string("Update fehlgeschlagen: ") + e.what());
  }
  if (!path) {
    set_update_state("error");
    return;
  }
  set_update_state("done");
  std::this_thread::sleep_for(actions.done_pause);
  if (!actions.restart(*path, actions.argv())) {
    // The previous build is back in place (restart_into logged why): this
    // process keeps tracking and the offer stays for another attempt.
    set_update_state("error");
    return;
  }
  set_pending_update(nullptr);
  try {
    tracker.shutdown();
  } catch (...) {
    // The process ends all the same.
  }
  actions.close_window();
  // The exit below skips the tray loop's own removal of the icon; the new
  // build shows its own.
  actions.remove_tray_icon();
  actions.end_process();
}

void _update_watcher(Tracker& tracker, const std::string& server, const UpdateActions& actions) {
  const StopSignal& stop = tracker.stop_event();
  while (!stop.wait_for(actions.check_interval)) {
    const UpdateStatus status = update_status();
    if (status.state == "busy" || !status.offer.is_null()) continue;
    try {
      Json offer = actions.fetch(server);
      if (offer.is_null()) continue;
      const std::string version = offer.value("version", std::string());
      set_pending_update(std::move(offer));
      log("Update " + version + " gefunden");
    } catch (const std::exception&) {
      // A pass that fails outright is skipped; the next comes in six hours.
    }
  }
}

Json start_update(Tracker& tracker) {
  try {
    return _start_update(tracker, program_update_actions());
  } catch (const std::exception& e) {
    return {{"error", e.what()}};
  }
}

void update_watcher(Tracker& tracker, const std::string& server) {
  _update_watcher(tracker, server, program_update_actions());
}

}  // namespace taldrin
