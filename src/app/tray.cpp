/*
 * Runs tray mode's icon loop on the calling thread. Alongside it run a detached tooltip thread,
 * polling the tracker's snapshot, and an optional one-second timer that opens the window. Both
 * threads stop on the tracker's stop event. run_tray and the tooltip thread share a TooltipTarget
 * through a shared_ptr. After the loop, run_tray nulls its icon pointer under the mutex, so the
 * thread never touches the icon, which lives on run_tray's stack, once it is gone.
 */
#include "app/tray.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "app/tray_image.h"
#include "platform/tray_icon.h"
#include "profile/autostart.h"
#include "profile/log.h"
#include "tracker/tracker.h"
#include "window/window.h"

namespace taldrin {
namespace {

constexpr const char* ICON_ID = "taldrin";
constexpr const char* IDLE_TOOLTIP = "Taldrin-Tracker";
constexpr auto WINDOW_DELAY = std::chrono::seconds(1);

// The icon as the tooltip watcher sees it: gone once the loop has ended.
struct TooltipTarget {
  // Serialises setting the tooltip against run_tray clearing the pointer.
  std::mutex mutex;
  // Null means the loop has ended; the watcher thread returns when it sees this.
  TrayIcon* icon = nullptr;
};

// A menu action that fails is logged; the loop goes on.
std::function<void()> guarded(const std::string& name, std::function<void()> action) {
  // The name and action are moved into the closure, so they outlive this call and the menu can run
  // them later.
  return [name, action = std::move(action)] {
    try {
      action();
    } catch (const std::exception& e) {
      log(name + " fehlgeschlagen: " + e.what());
    }
  };
}

std::string current_tooltip(const Tracker& tracker) {
  try {
    // Any failure while taking or reading the snapshot falls back to the idle text.
    return _tray_tooltip(tracker.snapshot());
  } catch (const std::exception&) {
    return IDLE_TOOLTIP;
  }
}

// Background thread: the tooltip now, then every poll interval until the
// stop signal; failures wait for the next turn.
void start_tooltip_watcher(Tracker& tracker, std::shared_ptr<TooltipTarget> target) {
  std::thread([&tracker, target] {
    do {
      // The text is built before the lock is taken, so a slow snapshot never holds up run_tray's
      // final clearing of the pointer.
      const std::string text = current_tooltip(tracker);
      std::lock_guard lock(target->mutex);
      if (!target->icon) return;
      try {
        target->icon->set_tooltip(text);
      } catch (const std::exception&) {
      }
    } while (!tracker.stop_event().wait_for(POLL_SECONDS));
  }).detach();
}

void start_window_timer(const Tracker& tracker, const std::string& url) {
  std::thread([&tracker, url] {
    // If stop is signalled within the delay, the window is never opened.
    if (!tracker.stop_event().wait_for(WINDOW_DELAY)) open_window(url);
  }).detach();
}

// The menu has to exist before the TrayIcon is built, so "Beenden" captures a reference to this
// pointer; run_tray fills it in after construction.
std::vector<TrayMenuItem> tray_menu(Tracker& tracker, const std::string& url, TrayIcon*& icon) {
  std::vector<TrayMenuItem> menu;
  menu.push_back({"\xC3\x96" "ffnen", guarded("\xC3\x96" "ffnen", [url] { open_window(url); }), true, {}});
  menu.push_back({"Jetzt \xC3\xBC" "bertragen", guarded("Jetzt \xC3\xBC" "bertragen", [&tracker] { tracker.flush(); }),
                  false, {}});
  menu.push_back({"Abmelden", guarded("Abmelden", [&tracker] { tracker.sign_out(); }), false, {}});
  menu.push_back({"Mit Windows starten", guarded("Mit Windows starten", [] { set_autostart(!autostart_enabled()); }),
                  false, [] { return autostart_enabled(); }});
  menu.push_back({});
  // This item is not wrapped by guarded, so icon->stop() still runs, and the loop still ends, when
  // shutdown throws.
  menu.push_back({"Beenden", [&tracker, &icon] {
                    try {
                      tracker.shutdown();
                    } catch (const std::exception& e) {
                      log(std::string("Beenden fehlgeschlagen: ") + e.what());
                    }
                    icon->stop();
                  },
                  false, {}});
  return menu;
}

}  // namespace

std::string _tray_tooltip(const Json& snapshot) {
  const auto running = snapshot.find("running");
  // A missing, non-array or empty "running" gives the idle text.
  if (running == snapshot.end() || !running->is_array() || running->empty()) return IDLE_TOOLTIP;
  const Json& first = running->front();
  // Only the first entry is checked; if it lacks a string title, the idle text is shown even when
  // later entries have titles.
  if (!first.is_object() || !first.contains("title") || !first["title"].is_string()) return IDLE_TOOLTIP;
  return "Spielt " + first["title"].get<std::string>();
}

void run_tray(Tracker& tracker, const std::string& url, bool open_at_start) {
  TrayIcon* icon_for_menu = nullptr;
  TrayIconSpec spec;
  spec.id = ICON_ID;
  spec.image = _tray_image();
  spec.tooltip = current_tooltip(tracker);
  spec.menu = tray_menu(tracker, url, icon_for_menu);
  TrayIcon icon(std::move(spec));
  // Set before icon.run(), which is when menu actions can fire and dereference it.
  icon_for_menu = &icon;
  // Without a notification area the page alone serves; the icon follows
  // once the desktop offers one.
  if (const std::string reason = icon.missing_reason(); !reason.empty())
    log("Kein Infobereich-Symbol verf\xC3\xBCgbar (" + reason + ") \xE2\x80\x94 nur die Steuerseite unter " + url);

  auto target = std::make_shared<TooltipTarget>();
  target->icon = &icon;
  start_tooltip_watcher(tracker, target);
  if (open_at_start) start_window_timer(tracker, url);
  icon.run();

  // Holding the lock ensures the watcher is not inside set_tooltip when the icon is destroyed.
  std::lock_guard lock(target->mutex);
  target->icon = nullptr;
}

}  // namespace taldrin
