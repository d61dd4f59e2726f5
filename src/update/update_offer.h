// The update offer the player confirms on the page: the confirmation starts
// one update worker, and a watcher looks for newer versions every six hours.
#pragma once
#include <string>

#include "common/json_form.h"

namespace taldrin {

class Tracker;

// The answer of POST /update: {"ok": true, "state": "busy"} or
// {"error": "Kein Update vorgemerkt."}. Never throws.
Json start_update(Tracker& tracker);

// Looks for a newer version on `server` until the tracker's stop signal.
void update_watcher(Tracker& tracker, const std::string& server);

}  // namespace taldrin
