// Waiting for a process that is not our child to end, by its number: the
// restarted tracker waits so for the one it replaces.
#pragma once
#include <chrono>

namespace taldrin {

// True once the process `pid` has ended (or never existed); false when it
// still runs after `limit`.
bool wait_for_process_end(int pid, std::chrono::milliseconds limit);

}  // namespace taldrin
