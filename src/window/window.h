// Window hosting: puts the control page on the screen. The tracker shows it
// in a window process of its own (its own executable with "--window URL"),
// which tries an embedded window (a browser driven over its DevTools pipe),
// then Edge or Chrome in app mode, then the default browser. The tracker remembers the window process it started last
// in one process-wide slot, so it never runs two and can close it on exit.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace taldrin {

constexpr const char* WINDOW_TITLE = "Taldrin-Tracker";
constexpr int WINDOW_WIDTH = 560;
constexpr int WINDOW_HEIGHT = 680;
constexpr const char* APP_WINDOW_SIZE = "560,760";

// Shows the page; returns when the embedded window was closed, or at once
// once a browser has been started. Never throws.
void run_window(const std::string& url);

// Starts the window process unless the one started last still runs. The
// second form starts `program` in place of the running executable (tests).
void open_window(const std::string& url);
void open_window(const std::string& url, const std::filesystem::path& program);

// Ends the window process and everything it started; the slot is empty
// afterwards. Never throws.
void close_window();

// The process number held in the slot (running or not); nullopt when empty.
std::optional<int> _window_pid();

// Starts Edge or Chrome in app mode with the "fenster" browser profile; true
// when a browser process was started. The title is not passed on: an
// app-mode window shows the page's own title.
bool open_app_window(const std::string& url, const std::string& title,
                     const std::string& size = APP_WINDOW_SIZE);
// The same with `profile_folder` as the browser profile.
bool open_app_window(const std::string& url, const std::string& title, const std::string& size,
                     const std::filesystem::path& profile_folder);

// Edge or Chrome: on the PATH first, then in the usual install folders.
std::optional<std::filesystem::path> _browser_exe();

}  // namespace taldrin
