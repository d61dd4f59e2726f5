// The tracker's side of the Epic synchronisation: it runs the synchronisation
// for the signed-in player and stores what came back. Runs at start-up, after
// a sign-in and after a new link, never periodically.
#pragma once

namespace taldrin {

class Tracker;

// Never fails. Results are stored only while the client that did the work is
// still the tracker's: a sign-out during the upload leaves the signed-out
// tracker alone.
void sync_epic(Tracker& tracker);

}  // namespace taldrin
