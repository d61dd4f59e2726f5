// Self-update: the update manifest on the player's server, the download held
// in memory and checked against its SHA-256 digest, the swap of the running
// executable (moved aside as .old.exe) and the restart into the new one.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/json_form.h"

namespace taldrin {

// Removes the .old.exe left by the last update; failures are ignored.
void cleanup_old_build();

// The update offer for `server` (normalised address), or null when there is
// nothing newer, the manifest cannot be had, or this is a development run.
Json fetch_update_info(const std::string& server);

// Downloads, verifies and swaps in `info`; the executable's path when a
// restart is due, else nullopt. Failures are logged, never thrown.
std::optional<std::string> apply_update(const std::string& server, const Json& info);

// fetch_update_info, then apply_update when there is an offer.
std::optional<std::string> check_update(const std::string& server);

// Starts `path` with argv's arguments after the program's path, less
// "--no-update" and "--auto-update"; the caller then ends its own process.
void restart_into(const std::string& path, const std::vector<std::string>& argv);

}  // namespace taldrin
