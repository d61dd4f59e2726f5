#include "platform/process.h"

namespace taldrin {

// The child leads its own process group, so terminate() reaches everything
// it started that did not leave the group.
void kill_process_tree(ChildProcess& child, std::chrono::milliseconds,
                       std::chrono::milliseconds wait_limit) {
  child.terminate();
  child.wait_for(wait_limit);
}

}  // namespace taldrin
