// What the program's hidden top-level windows do with WM_POWERBROADCAST:
// pass a sleep or a wake-up on to the watcher (platform/power_events.h).
#pragma once
#include <windows.h>

namespace taldrin {

// The answer to WM_POWERBROADCAST with `event` (its WPARAM).
LRESULT on_power_broadcast(WPARAM event);

// Asks for the suspend and resume events explicitly as well (Windows 8 and
// later), which some machines send to registered windows only.
void register_power_window(HWND hwnd);

}  // namespace taldrin
