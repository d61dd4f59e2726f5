// The player's web browsers: the default browser, the last way of showing the
// control page, and what the app-mode window looks for (Edge or Chrome and,
// on Linux, their other names).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taldrin {

// True for an http:// or https:// address; anything else (a file, a
// program, another scheme) is never handed to the system's opener.
bool is_web_address(std::string_view url);

// Opens `url` in the default browser (ShellExecuteW "open" on Windows,
// xdg-open on Linux) without waiting. False when `url` is not a web address
// or nothing could be started.
bool open_default_browser(const std::string& url);

// Commands searched on the PATH for a browser with an app mode, in order.
std::vector<std::string> app_browser_commands();

// Whether a Chromium-based browser must be started with "--no-sandbox":
// only on Linux when running as root, where Chromium refuses to start
// otherwise (its sandbox cannot drop root's rights).
bool browser_needs_no_sandbox();

// The usual value of a program-folder variable ("PROGRAMFILES",
// "PROGRAMFILES(X86)") for when it is not set; nullopt where there is none.
std::optional<std::string> default_program_folder(const std::string& variable);

}  // namespace taldrin
