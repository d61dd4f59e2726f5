// The Epic synchronisation: the exact library while an Epic account is
// linked, else the estimate; uploaded to the server and followed by a reload
// of the player's library, so new titles count at once. It returns what it
// found and the tracker stores it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "server/taldrin.h"

namespace taldrin {

// What one synchronisation found. An empty member leaves the tracker's field
// as it is.
struct EpicSyncResult {
  std::optional<std::string> epic_error;  // "" after a good exact read
  std::optional<std::int64_t> synced;     // titles the server took
  bool exact = false;
  std::optional<ServerLibrary> library;   // reloaded after the upload
  std::optional<std::string> last_error;  // a failed upload or reload
};

// Never fails: Epic and server failures come back in the result and are
// logged, and anything malformed ends the synchronisation with a log line.
EpicSyncResult sync_epic_library(Taldrin& client, std::int64_t player_id);

}  // namespace taldrin
