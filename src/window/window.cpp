#include "window/window.h"

#include <mutex>

#include "common/text.h"
#include "platform/browser.h"
#include "platform/process.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "window/control_key.h"
#include "window/embedded_window.h"

namespace taldrin {
namespace {

constexpr auto TASKKILL_LIMIT = std::chrono::seconds(10);
constexpr auto KILL_WAIT = std::chrono::seconds(5);

// The window lock guards the slot; the kill itself runs outside it. The slot
// is never destroyed: a window still open when the process ends stays open.
std::mutex g_window_lock;
std::optional<ChildProcess>& _window_proc = *new std::optional<ChildProcess>;

}  // namespace

void run_window(const std::string& url) {
  try {
    // The browser's command line shows the bare address; the key reaches
    // the page only over the private pipe.
    EmbeddedWindow window(WINDOW_TITLE, url, WINDOW_WIDTH, WINDOW_HEIGHT, profile().embedded_window_profile);
    window.navigate(keyed_address(url, control_key()));
    window.run();
    return;
  } catch (const std::exception& e) {
    log(std::string("Eingebettetes Fenster nicht möglich (") + e.what() +
        ") — versuche den App-Modus.");
  }
  // A browser's command line is anyone's to read: it gets a one-time ticket.
  const std::string address = ticketed_address(url);
  if (open_app_window(address, WINDOW_TITLE)) return;
  log("Auch der App-Modus ging nicht — öffne den Standardbrowser.");
  open_default_browser(address);
}

void open_window(const std::string& url) {
  std::filesystem::path self;
  try {
    self = current_executable();
  } catch (const std::exception& e) {
    log(std::string("Fenster konnte nicht gestartet werden (") + e.what() +
        ") — öffne den Browser.");
    open_default_browser(ticketed_address(url));
    return;
  }
  open_window(url, self);
}

void open_window(const std::string& url, const std::filesystem::path& program) {
  std::string failure;
  {
    std::lock_guard lock(g_window_lock);
    if (_window_proc && _window_proc->running()) return;
    try {
      // The key goes through the environment, which only this account can read.
      ChildOptions options;
      options.extra_env = control_child_env();
      _window_proc = ChildProcess(program, {"--window", url}, options);
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  log("Fenster konnte nicht gestartet werden (" + failure + ") — öffne den Browser.");
  open_default_browser(ticketed_address(url));
}

void close_window() {
  std::optional<ChildProcess> proc;
  {
    std::lock_guard lock(g_window_lock);
    proc.swap(_window_proc);
  }
  if (!proc || !proc->running()) return;
  kill_process_tree(*proc, TASKKILL_LIMIT, KILL_WAIT);
}

std::optional<int> _window_pid() {
  std::lock_guard lock(g_window_lock);
  if (!_window_proc) return std::nullopt;
  return _window_proc->pid();
}

}  // namespace taldrin
