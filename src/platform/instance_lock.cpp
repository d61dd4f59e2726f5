#include "platform/instance_lock.h"

namespace taldrin {

bool no_tracker_of_this_account(const MutexSight& own, const MutexSight& shared) {
  const bool own_runs = own.existed && own.ours;
  // An older build of this account takes only the shared name.
  const bool older_runs = shared.existed && shared.ours;
  return !own_runs && !older_runs;
}

}  // namespace taldrin
