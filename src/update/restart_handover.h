// The hand-over from a tracker to the new build it has just started: the
// new process is told the old one's number and waits for it to end before it
// takes the single-instance check, so it is not turned away by the old
// tracker's mutex and two trackers never run their poll cycles side by side.
#pragma once
#include <chrono>
#include <string_view>

namespace taldrin {

// Set only in the environment of the process restart_into starts.
constexpr std::string_view REPLACES_PID_ENV = "TALDRIN_REPLACES_PID";
// The old tracker delivers its sessions before it ends; that may take a
// few server waits.
constexpr std::chrono::seconds HANDOVER_WAIT{120};

// In a process started by restart_into: waits up to HANDOVER_WAIT for the
// replaced tracker to end, and removes the variable so that no child of this
// process sees it. Does nothing in every other process.
void wait_for_replaced_process(std::chrono::milliseconds limit = HANDOVER_WAIT);

}  // namespace taldrin
