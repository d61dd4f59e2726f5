// How the tracker learns who plays: the start-up sign-in that makes the
// process's one Tracker (stored session or command-line credentials).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "tracker/tracker.h"

namespace taldrin {

// What the start-up sign-in takes from the command line. An absent server or
// user falls back to the settings file; there is no stored password.
struct SignInOptions {
  std::optional<std::string> server;
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool sync_epic = true;
};

// Makes the Tracker for this run and signs in as far as it can. Raises
// TaldrinError for a blank address, a refused command-line sign-in and a
// failed library request.
std::unique_ptr<Tracker> build_tracker(const SignInOptions& options, TrackerSeams seams = {});

}  // namespace taldrin
