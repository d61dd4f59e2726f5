/*
 * Opens a web address with the desktop opener found on PATH and does not wait for it. It also
 * lists the browser commands to try for app windows and reports whether the browser needs its
 * sandbox switched off. No program folder is known on this platform.
 */
#include "platform/browser.h"

#include <unistd.h>

#include <system_error>

#include "platform/process.h"

namespace taldrin {
namespace {

constexpr const char* OPENER = "xdg-open";

}  // namespace

bool open_default_browser(const std::string& url) {
  if (!is_web_address(url)) return false;
  auto opener = find_on_path(OPENER);
  if (!opener) return false;
  try {
    // Not waited for: the opener lives on and is reaped once it ends.
    ChildProcess started(*opener, {url}, ChildOptions{ChildOutput::discard, {}, {}});
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::vector<std::string> app_browser_commands() {
  return {"msedge", "chrome", "chromium", "google-chrome", "microsoft-edge"};
}

// True only when the effective user id is 0, which is root.
bool browser_needs_no_sandbox() { return ::geteuid() == 0; }

std::optional<std::string> default_program_folder(const std::string&) { return std::nullopt; }

}  // namespace taldrin
