/*
 * Keeps the update offer and the update state as two globals behind one mutex, and every function
 * here takes that mutex. claim_update_worker tests and sets the state in a single holding, so of
 * callers racing while the state is not "busy", only one gets claimed.
 */
#include "common/update_state.h"

#include <mutex>

namespace taldrin {
namespace {

std::mutex g_update_lock;
Json PENDING_UPDATE = nullptr;
std::string UPDATE_STATE = "idle";

}  // namespace

UpdateStatus update_status() {
  std::lock_guard lock(g_update_lock);
  return {PENDING_UPDATE, UPDATE_STATE};
}

void set_pending_update(Json offer) {
  std::lock_guard lock(g_update_lock);
  PENDING_UPDATE = std::move(offer);
}

void set_update_state(const std::string& state) {
  std::lock_guard lock(g_update_lock);
  UPDATE_STATE = state;
}

UpdateClaim claim_update_worker() {
  std::lock_guard lock(g_update_lock);
  if (PENDING_UPDATE.is_null()) return UpdateClaim::no_offer;
  if (UPDATE_STATE == "busy") return UpdateClaim::busy;
  UPDATE_STATE = "busy";
  return UpdateClaim::claimed;
}

}  // namespace taldrin
