// logind announces sleep with PrepareForSleep(true) and the wake-up with
// PrepareForSleep(false). A "delay" inhibitor lock holds the sleep back until
// the announcement has been handled (logind waits a few seconds at most);
// without a system bus only the clocks notice sleep.
#include "platform/power_events.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace taldrin {
namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";

std::once_flag g_started;

struct Watch {
  std::function<void(PowerChange)> on_change;
  sd_bus* bus = nullptr;
  int delay_lock = -1;

  void take_delay_lock() {
    if (delay_lock >= 0) return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;
    if (sd_bus_call_method(bus, LOGIND, LOGIND_PATH, LOGIND_MANAGER, "Inhibit", &error, &reply, "ssss",
                           "sleep", "Taldrin-Tracker", "Spielzeit bis zum Ruhezustand sichern",
                           "delay") >= 0 &&
        sd_bus_message_read(reply, "h", &fd) >= 0)
      delay_lock = fcntl(fd, F_DUPFD_CLOEXEC, 3);  // the reply owns `fd`
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  }

  void release_delay_lock() {
    if (delay_lock >= 0) close(delay_lock);
    delay_lock = -1;
  }
};

int on_prepare_for_sleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* watch = static_cast<Watch*>(userdata);
  int going_to_sleep = 0;
  if (sd_bus_message_read(message, "b", &going_to_sleep) < 0) return 0;
  try {
    watch->on_change(going_to_sleep ? PowerChange::suspending : PowerChange::resumed);
  } catch (...) {
    // The clocks still see the sleep.
  }
  // Handled: let the machine sleep now; after the wake-up, hold the next one.
  if (going_to_sleep) {
    watch->release_delay_lock();
  } else {
    watch->take_delay_lock();
  }
  return 0;
}

void bus_loop(Watch* watch) {
  if (sd_bus_open_system(&watch->bus) < 0) return;
  if (sd_bus_match_signal(watch->bus, nullptr, LOGIND, LOGIND_PATH, LOGIND_MANAGER, "PrepareForSleep",
                          on_prepare_for_sleep, watch) < 0) {
    watch->bus = sd_bus_unref(watch->bus);
    return;
  }
  watch->take_delay_lock();
  for (;;) {
    int r = sd_bus_process(watch->bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    if (sd_bus_wait(watch->bus, UINT64_MAX) < 0) break;
  }
  // The bus went away (logind or the bus restarted): the clocks go on alone.
  watch->release_delay_lock();
}

Watch* g_watch = nullptr;

}  // namespace

void watch_power_changes(std::function<void(PowerChange)> on_change) {
  std::call_once(g_started, [&] {
    // Kept for the process's life, like the thread that uses it.
    // (never destroyed: the thread may still run while the process ends).
    g_watch = new Watch{std::move(on_change)};
    std::thread(bus_loop, g_watch).detach();
  });
}

void announce_power_change(PowerChange) {}

}  // namespace taldrin
