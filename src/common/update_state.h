// The process-wide update offer and update state, read and written under one
// update lock. The offer ({"version", "file", "sha256", "notes", "current"})
// is null when there is none; the state is "idle", "busy", "done" or "error".
// It lives below the tracker, whose snapshot shows it; the update code sets it.
#pragma once
#include <string>

#include "common/json_form.h"

namespace taldrin {

struct UpdateStatus {
  Json offer;         // PENDING_UPDATE
  std::string state;  // UPDATE_STATE
};

// Both values, taken in one holding of the update lock.
UpdateStatus update_status();
void set_pending_update(Json offer);
void set_update_state(const std::string& state);

enum class UpdateClaim { no_offer, busy, claimed };

// The confirmation's test and change in one holding of the lock: with an
// offer pending and no worker running, the state becomes "busy" and the
// caller starts the one worker (claimed).
UpdateClaim claim_update_worker();

}  // namespace taldrin
