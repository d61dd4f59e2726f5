/*
 * Runs the Epic library sync for the signed-in player and copies its outcome into the tracker
 * state.
 */
#include "tracker/epic_refresh.h"

#include "epic/epic_sync.h"
#include "tracker/tracker.h"

namespace taldrin {
namespace {

// Each part of the result is copied only when present, so a step that failed leaves the earlier
// count, library or error as it was.
void store(TrackerState& s, const EpicSyncResult& result) {
  if (result.synced) {
    s.epic_synced = *result.synced;
    s.epic_exact = result.exact;
  }
  if (result.library) {
    s.player_id = result.library->player_id;
    s.library = result.library->games;
  }
  if (result.last_error) s.last_error = *result.last_error;
}

}  // namespace

void sync_epic(Tracker& tracker) {
  // Player and client are read in one with_state call; the sync itself then runs outside any
  // with_state callback.
  auto [player_id, client] = tracker.with_state([](TrackerState& s) {
    return std::make_pair(s.player_id, s.client);
  });
  // A player id of 0 counts the same as none.
  if (!player_id || *player_id == 0 || !client) return;
  const EpicSyncResult result = sync_epic_library(*client, *player_id);
  // The Epic account's error is the machine's, whoever is signed in now.
  if (result.epic_error) tracker.with_state([&](TrackerState& s) { s.epic_error = *result.epic_error; });
  tracker.with_state_for(client, [&](TrackerState& s) { store(s, result); });
}

}  // namespace taldrin
