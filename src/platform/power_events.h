// The system's announcements that the machine is about to sleep and that it
// woke up. Windows: WM_POWERBROADCAST, heard by the program's hidden
// top-level windows (message-only windows get no broadcasts). Linux: logind's
// PrepareForSleep on the system bus, with a delay lock so the program gets
// its moment before the machine sleeps. Announcements can be missed (no bus,
// a frozen process), so they only add to what the clocks tell.
#pragma once
#include <functional>

namespace taldrin {

enum class PowerChange { suspending, resumed };

// From now on runs `on_change` for each announcement, on the thread that
// hears it; for a suspend, before the machine may go to sleep. Once per process.
void watch_power_changes(std::function<void(PowerChange)> on_change);

// Hands an announcement heard by a window of its own to the `on_change`
// above; nothing happens before watch_power_changes.
void announce_power_change(PowerChange change);

}  // namespace taldrin
