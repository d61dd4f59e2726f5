// Starting with the user's sign-in: the switch behind the page's "AN"/"AUS"
// and the tray's "Mit Windows starten". Nothing here fails outward.
#pragma once

namespace taldrin {

// Whether the autostart entry exists; false on any failure.
bool autostart_enabled();

// Writes ("{path}" --silent) or removes the entry and logs the outcome.
void set_autostart(bool enabled);

}  // namespace taldrin
