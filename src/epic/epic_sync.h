// The Epic synchronisation of the tracker: the exact library while an Epic
// account is linked, else the estimate; uploaded to the server and followed
// by a reload of the player's library, so new titles count at once.
// Runs at start-up, after a sign-in and after a new link, never periodically.
#pragma once

namespace taldrin {

class Tracker;

// Never fails: Epic and server failures are stored in the tracker's fields
// and logged, and anything malformed ends the synchronisation with a log line.
void sync_epic(Tracker& tracker);

}  // namespace taldrin
