// Linux builds no notification-area icon. Tray mode still has to keep the
// tracker running (the XDG autostart entry starts it with --silent), so the
// "loop" waits for SIGINT or SIGTERM, which a session's end sends; the control
// server stays up, and a second start brings the window through it.
#include "platform/tray_icon.h"

#include "platform/console.h"

namespace taldrin {

struct TrayIcon::Impl {};

TrayIcon::TrayIcon(TrayIconSpec) : impl_(std::make_unique<Impl>()) {}
TrayIcon::~TrayIcon() = default;

void TrayIcon::set_tooltip(const std::string&) {}

void TrayIcon::run() { wait_for_interrupt(); }

void TrayIcon::stop() {}

void remove_tray_icon_now() {}

}  // namespace taldrin
