// How the tracker learns who plays: the start-up sign-in that makes the
// process's one Tracker (stored session or command-line credentials).
#pragma once
#include <memory>

#include "app/arguments.h"
#include "tracker/tracker.h"

namespace taldrin {

// Makes the Tracker for this run and signs in as far as it can. Raises
// TaldrinError for a blank address, a refused command-line sign-in and a
// failed library request.
std::unique_ptr<Tracker> build_tracker(const Arguments& args, TrackerSeams seams = {});

}  // namespace taldrin
