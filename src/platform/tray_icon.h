// The notification-area icon of tray mode: an image, a tooltip and a menu,
// and the loop that serves them on the thread that made the icon. On Linux it
// is a StatusNotifierItem on the session bus; where the desktop has no
// notification area yet, the loop serves nothing but still runs until SIGINT
// or SIGTERM, and the icon appears once a notification area turns up.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace taldrin {

// Straight (not premultiplied) RGBA, rows from the top, 4 bytes a pixel.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* at(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
  std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// One menu line; an empty text makes a separator.
struct TrayMenuItem {
  std::string text;
  std::function<void()> action;
  bool is_default = false;           // also run when the icon itself is clicked
  std::function<bool()> checked;     // asked each time the menu opens; empty: no check mark
};

struct TrayIconSpec {
  std::string id;
  RgbaImage image;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
};

class TrayIcon {
 public:
  // Shows the icon. Throws std::runtime_error when no icon can be shown.
  explicit TrayIcon(TrayIconSpec spec);
  // Removes the icon.
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Empty while the icon can be shown; otherwise why it cannot (Linux: no
  // session bus, or no notification area on it yet).
  std::string missing_reason() const;

  // Callable from any thread; texts longer than the system allows are cut.
  void set_tooltip(const std::string& text);
  // Runs the loop (menu, clicks) on the thread that made the icon until stop().
  void run();
  // Ends the loop; called from a menu action. On Linux SIGINT and SIGTERM end
  // it as well.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Removes the icon this process shows, if any, from any thread. For a process
// that ends itself at once, without unwinding: Windows keeps showing the icon
// of a process that is gone until the pointer passes over it.
void remove_tray_icon_now();

}  // namespace taldrin
