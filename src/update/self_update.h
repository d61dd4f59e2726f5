// Self-update: the update manifest on the player's server, the download held
// in memory and checked against its SHA-256 digest, the swap of the running
// executable (moved aside as .old.exe) and the restart into the new one.
// Only the packaged Windows build updates itself; development runs and the
// Linux build never ask the server for an update.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_form.h"
#include "update/swap_files.h"

namespace taldrin {

constexpr std::chrono::seconds MANIFEST_WAIT{20};
constexpr std::chrono::seconds DOWNLOAD_WAIT{300};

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
// When the new build cannot be started (or dies at once), the swap is undone,
// the update notice withdrawn, and false returned: the caller keeps running.
bool restart_into(const std::string& path, const std::vector<std::string>& argv);

// The arguments restart_into passes on.
std::vector<std::string> restart_arguments(const std::vector<std::string>& argv);

// What the update needs to know about this program; tests make their own.
struct UpdateSetup {
  bool can_update = false;  // the packaged Windows build
  std::filesystem::path exe;
  std::chrono::milliseconds manifest_wait = MANIFEST_WAIT;
  std::chrono::milliseconds download_wait = DOWNLOAD_WAIT;
  RenameFile rename = rename_file;
};

UpdateSetup this_program_update_setup();
Json _fetch_update_info(const std::string& server, const UpdateSetup& setup);
std::optional<std::string> _apply_update(const std::string& server, const Json& info, const UpdateSetup& setup);

}  // namespace taldrin
