// The embedded web-view window: a Chromium-based browser (Edge, Chrome,
// Chromium) started in app mode with its own profile folder and driven over
// its private DevTools pipe. The window is the browser process: it shows
// one address without browser chrome, scripts can be evaluated in its page
// from any thread, and the browser exiting is the window being closed. No
// debugging port is opened, so no other local process can drive it.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/json_form.h"
#include "platform/process.h"
#include "window/devtools_pipe.h"

namespace taldrin {

// How long a freshly started browser may take to show its page on the pipe
// before the embedded window counts as unavailable.
constexpr std::chrono::seconds BROWSER_ANSWER_LIMIT{10};

class EmbeddedWindow {
 public:
  // Starts the browser showing `url` in a window of `width` x `height` with
  // `profile_folder` as its user data directory, and waits until its page
  // answers on the pipe. TaldrinError with the reason when no browser is
  // found or it does not answer in time: the facility is unavailable then.
  // The title is not passed on: an app window shows the page's own title.
  EmbeddedWindow(const std::string& title, const std::string& url, int width, int height,
                 const std::filesystem::path& profile_folder);
  // Ends the browser if it still runs.
  ~EmbeddedWindow();
  EmbeddedWindow(const EmbeddedWindow&) = delete;
  EmbeddedWindow& operator=(const EmbeddedWindow&) = delete;

  // The loop: returns when the window has been closed (the browser exited).
  // On the thread that created the window, once.
  void run();
  // Takes the page to `url` (a new fragment of the same address keeps the
  // page and fires its hashchange). TaldrinError when the browser refuses.
  void navigate(const std::string& url);
  // Evaluates `script` in the page and returns its value (null when it has
  // none). Any thread. TaldrinError when the evaluation fails.
  Json evaluate(const std::string& script);
  // Closes the window; run() returns soon after. Any thread; never throws.
  void destroy();

  // The browser's process number (tests).
  int browser_pid() const { return browser_pid_; }

 private:
  void attach_page(std::chrono::steady_clock::time_point deadline);

  std::optional<ChildProcess> browser_;
  int browser_pid_ = 0;
  std::unique_ptr<DevToolsPipe> pipe_;
  std::string session_;
  std::atomic<bool> destroy_asked_{false};
};

}  // namespace taldrin
