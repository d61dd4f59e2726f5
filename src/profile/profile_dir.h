// The per-user profile directory and the fixed paths of what lies in it.
// The directory is APPDATA, else XDG_CONFIG_HOME, else ~/.config, followed by
// "Taldrin"; it is created, with its parents, every time it is resolved.
// A folder that cannot be created is a TaldrinError: the program cannot start.
#pragma once
#include <filesystem>

namespace taldrin {

// Resolves the profile directory by the rule above and creates it.
std::filesystem::path _config_dir();

// The entries of the profile directory, fixed when the process starts.
struct ProfilePaths {
  std::filesystem::path dir;
  std::filesystem::path config_file;      // CONFIG_FILE: config.json
  std::filesystem::path session_file;     // SESSION_FILE: session.txt
  std::filesystem::path queue_file;       // QUEUE_FILE: pending_sessions.json
  std::filesystem::path log_dir;          // LOG_DIR: logs
  std::filesystem::path epic_token_file;  // EPIC_TOKEN_FILE: epic_token.json
  std::filesystem::path lock_file;        // LOCK_FILE: running.json
  std::filesystem::path window_profile;   // fenster (browser profile of app-mode windows)
  // fenster-eingebettet: the embedded window's own browser profile. A browser
  // still running on the app-mode profile would take the embedded window's
  // address into its own window instead of answering on the pipe.
  std::filesystem::path embedded_window_profile;
  std::filesystem::path legacy_log;       // tracker.log of earlier versions
  std::filesystem::path history_file;     // session_history.json (the page's record of sessions)
};

// Resolves the directory (creating it) and fixes the paths for this process.
// Called once at start; tests call it again after pointing APPDATA elsewhere.
const ProfilePaths& init_profile();

// The paths fixed by the last init_profile(); resolves them on first use.
const ProfilePaths& profile();

}  // namespace taldrin
