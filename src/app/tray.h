// The tray icon of tray mode: its tooltip names the game being played, its
// menu opens the window, delivers, signs out, switches autostart and quits.
#pragma once
#include <string>

#include "common/json_form.h"

namespace taldrin {

class Tracker;

// Runs the tray loop on the calling (main) thread until "Beenden"; opens the
// window one second after start when `open_at_start`. Throws when no tray
// icon can be shown, so the caller can show the window in-process instead.
void run_tray(Tracker& tracker, const std::string& url, bool open_at_start);

// The tooltip for a status snapshot: "Spielt {title}" for the game whose
// session opened first, "Taldrin-Tracker" when none runs.
std::string _tray_tooltip(const Json& snapshot);

}  // namespace taldrin
