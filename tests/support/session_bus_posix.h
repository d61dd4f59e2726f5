// A private session bus for tray tests: dbus-daemon on a socket in a
// temporary folder, a small stand-in for the desktop's StatusNotifierWatcher,
// and a client that looks at a StatusNotifierItem and its dbusmenu as a panel
// would.
#pragma once
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/test_env.h"

namespace taldrin::testing {

class SessionBus {
 public:
  // Starts dbus-daemon; address() is empty when it could not be started.
  SessionBus();
  ~SessionBus();
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

// Owns org.kde.StatusNotifierWatcher on its own thread and remembers every
// item registered with it. Destroying it releases the name, as a panel that
// quits does.
class StandInWatcher {
 public:
  explicit StandInWatcher(const std::string& address);
  ~StandInWatcher();
  bool ready() const { return ready_; }
  std::vector<std::string> registered() const;
  // Waits until `count` items have registered.
  bool wait_for_registrations(std::size_t count);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
};

struct PixmapFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

struct MenuEntry {
  int id = 0;
  std::string label;
  std::string type;       // "separator" or empty
  int toggle_state = -1;  // -1: no check mark
};

// A connection that asks an item (by its bus name) what a panel asks.
class TrayClient {
 public:
  explicit TrayClient(const std::string& address);
  ~TrayClient();
  std::string text_property(const std::string& item, const char* name);
  std::vector<PixmapFrame> icon_pixmap(const std::string& item);
  std::string tooltip_title(const std::string& item);
  std::vector<MenuEntry> menu(const std::string& item);
  bool about_to_show(const std::string& item);
  // Sends a "clicked" event for the menu item; true when the item answered.
  bool click(const std::string& item, int id);
  bool activate(const std::string& item);

 private:
  sd_bus* bus_ = nullptr;
};

}  // namespace taldrin::testing
