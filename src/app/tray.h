// The tray icon of tray mode: its tooltip names the game being played, its
// menu opens the window, delivers, signs out, switches autostart and quits.
#pragma once
#include <string>

namespace taldrin {

class Tracker;

// Runs the tray loop on the calling (main) thread until "Beenden"; opens the
// window one second after start when `open_at_start`. Throws when no tray
// icon can be shown, so the caller can show the window in-process instead.
void run_tray(Tracker& tracker, const std::string& url, bool open_at_start);

}  // namespace taldrin
