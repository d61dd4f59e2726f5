#include "profile/profile_dir.h"

#include <mutex>
#include <optional>

#include "common/errors.h"
#include "common/text.h"
#include "platform/env.h"
#include "platform/files.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* PROFILE_NAME = "Taldrin";

std::mutex g_paths_lock;
std::optional<ProfilePaths> g_paths;

fs::path home_dir() {
#ifdef _WIN32
  if (auto v = get_env("USERPROFILE"); v && !v->empty()) return path_from_utf8(*v);
#endif
  if (auto v = get_env("HOME"); v && !v->empty()) return path_from_utf8(*v);
  return fs::current_path();
}

ProfilePaths paths_in(const fs::path& dir) {
  return ProfilePaths{dir,
                      dir / "config.json",
                      dir / "session.txt",
                      dir / "pending_sessions.json",
                      dir / "logs",
                      dir / "epic_token.json",
                      dir / "running.json",
                      dir / "fenster",
                      dir / "fenster-eingebettet",
                      dir / "tracker.log",
                      dir / "session_history.json"};
}

}  // namespace

fs::path _config_dir() {
  fs::path base;
  if (auto v = get_env("APPDATA"); v && !v->empty()) base = path_from_utf8(*v);
  else if (auto x = get_env("XDG_CONFIG_HOME"); x && !x->empty()) base = path_from_utf8(*x);
  else base = home_dir() / ".config";
  fs::path dir = base / PROFILE_NAME;
  // Without the folder nothing can be kept; the player gets a German message
  // at the top level instead of a bare library exception.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec))
    throw TaldrinError("Profilordner kann nicht angelegt werden: " + path_to_utf8(dir));
  // Sign-in, tokens and the control key live here: no other account may look
  // in, also where an earlier version made the folder with a wider mode.
  restrict_folder_to_owner(dir);
  return dir;
}

const ProfilePaths& init_profile() {
  ProfilePaths fresh = paths_in(_config_dir());
  std::lock_guard lock(g_paths_lock);
  g_paths = std::move(fresh);
  return *g_paths;
}

const ProfilePaths& profile() {
  {
    std::lock_guard lock(g_paths_lock);
    if (g_paths) return *g_paths;
  }
  return init_profile();
}

}  // namespace taldrin
