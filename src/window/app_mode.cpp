/*
 * Finds a browser program and starts it in app mode for an address, a window size and a profile
 * folder. _browser_exe asks find_on_path for each name from app_browser_commands in turn, then
 * tries the install places under the program folders and the local app data folder, and returns
 * the first regular file. open_app_window builds five browser arguments, starts a ChildProcess
 * without keeping it, and logs either the program's file name or the start's failure. The
 * three-argument form takes the folder from profile().window_profile.
 */
#include "window/window.h"

#include <system_error>

#include "common/text.h"
#include "platform/browser.h"
#include "platform/env.h"
#include "platform/process.h"
#include "profile/log.h"
#include "profile/profile_dir.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

const fs::path EDGE_IN_FOLDER = fs::path("Microsoft") / "Edge" / "Application" / "msedge.exe";
const fs::path CHROME_IN_FOLDER = fs::path("Google") / "Chrome" / "Application" / "chrome.exe";

// A program folder from its variable, else its usual place (Windows only).
// An empty value counts as unset: it would name the root of the current drive.
std::optional<fs::path> program_folder(const std::string& variable) {
  if (auto value = get_env(variable); value && !value->empty()) return path_from_utf8(*value);
  if (auto usual = default_program_folder(variable)) return path_from_utf8(*usual);
  return std::nullopt;
}

std::vector<fs::path> install_candidates() {
  std::vector<fs::path> out;
  // Order decides the winner: the x86 program folder comes first, then PROGRAMFILES, then
  // LOCALAPPDATA, which has no default place and is skipped when unset or empty.
  if (auto x86 = program_folder("PROGRAMFILES(X86)")) out.push_back(*x86 / EDGE_IN_FOLDER);
  if (auto programs = program_folder("PROGRAMFILES")) {
    out.push_back(*programs / EDGE_IN_FOLDER);
    out.push_back(*programs / CHROME_IN_FOLDER);
  }
  if (auto local = get_env("LOCALAPPDATA"); local && !local->empty()) {
    out.push_back(path_from_utf8(*local) / CHROME_IN_FOLDER);
  }
  return out;
}

}  // namespace

std::optional<fs::path> _browser_exe() {
  for (const auto& command : app_browser_commands()) {
    if (auto found = find_on_path(command)) return found;
  }
  for (const auto& candidate : install_candidates()) {
    std::error_code ec;
    // A folder at the path doesn't count, and with the error_code form a path that can't be
    // checked gives false rather than throwing.
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

bool open_app_window(const std::string& url, const std::string& title, const std::string& size) {
  return open_app_window(url, title, size, profile().window_profile);
}

bool open_app_window(const std::string& url, const std::string&, const std::string& size,
                     const fs::path& profile_folder) {
  const auto browser = _browser_exe();
  if (!browser) return false;
  const std::vector<std::string> args = {
      "--app=" + url, "--window-size=" + size,
      "--user-data-dir=" + path_to_utf8(profile_folder), "--no-first-run",
      "--no-default-browser-check"};
  try {
    // Not kept: the browser window lives on by itself.
    ChildProcess started(*browser, args);
  } catch (const std::exception& e) {
    log(std::string("App-Modus fehlgeschlagen: ") + e.what());
    return false;
  }
  log("Fenster über " + path_to_utf8(browser->filename()) + " im App-Modus geöffnet");
  return true;
}

}  // namespace taldrin
