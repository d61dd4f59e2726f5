#include "epic/epic_login.h"

#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "common/errors.h"
#include "epic/epic_settings.h"
#include "platform/browser.h"
#include "platform/http.h"
#include "platform/process.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "window/embedded_window.h"
#include "window/window.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

const std::regex CODE_PATTERN(R"re("authorizationCode"\s*:\s*"([^"]+)")re");
constexpr const char* HANDOVER_PATH = "/epic";

// The slot of the sign-in process started last, and its lock. Never
// destroyed: a sign-in still open when the tracker ends lives on by itself.
std::mutex g_epic_lock;
std::optional<ChildProcess>& _epic_proc = *new std::optional<ChildProcess>;

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string page_text(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

}  // namespace

std::optional<std::string> _epic_code_in(std::string_view text) {
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, CODE_PATTERN)) return std::nullopt;
  return match[1].str();
}

std::string _epic_handover_body(const std::string& code) { return json_line(Json{{"code", code}}); }

void _epic_hand_over(const std::string& ui_url, const std::string& code) {
  HttpRequest request;
  request.method = "POST";
  request.url = without_trailing_slashes(ui_url) + HANDOVER_PATH;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = _epic_handover_body(code);
  request.wait_limit = EPIC_HANDOVER_LIMIT;
  std::string failure;
  try {
    HttpResponse answer = http_send(request);
    if (answer.status >= 400) failure = "HTTP " + std::to_string(answer.status);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) log("Code konnte nicht übergeben werden: " + failure);
}

std::optional<std::string> _epic_watch(const std::string& ui_url, const EpicWatchWorld& world) {
  const auto deadline = world.now() + EPIC_WATCH_LIMIT;
  std::optional<std::string> code;
  while (world.now() < deadline && !code) {
    world.wait(EPIC_LOOK_PAUSE);
    try {
      code = _epic_code_in(page_text(world.look()));
    } catch (const std::exception&) {
      // A page between two addresses cannot be read; the next pass follows.
    }
  }
  if (code) _epic_hand_over(ui_url, *code);
  try {
    world.destroy();
  } catch (const std::exception&) {
    // The window may have gone already.
  }
  return code;
}

void start_epic_login(const std::string& ui_url) {
  fs::path self;
  try {
    self = current_executable();
  } catch (const std::exception& e) {
    log(std::string("Epic-Anmeldung ließ sich nicht öffnen (") + e.what() + ") — nutze den Browser.");
    open_default_browser(epic_login_url());
    return;
  }
  start_epic_login(ui_url, self);
}

void start_epic_login(const std::string& ui_url, const fs::path& program) {
  std::string failure;
  {
    std::lock_guard lock(g_epic_lock);
    if (_epic_proc && _epic_proc->running()) return;
    try {
      _epic_proc = ChildProcess(program, {"--epic-login", ui_url});
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  log("Epic-Anmeldung ließ sich nicht öffnen (" + failure + ") — nutze den Browser.");
  open_default_browser(epic_login_url());
}

void run_epic_login(const std::string& ui_url) {
  const std::string url = epic_login_url();
  std::shared_ptr<EmbeddedWindow> window;
  try {
    window = std::make_shared<EmbeddedWindow>(EPIC_LOGIN_TITLE, url, EPIC_LOGIN_WIDTH,
                                              EPIC_LOGIN_HEIGHT,
                                              profile().dir / EPIC_BROWSER_PROFILE);
  } catch (const std::exception& e) {
    log(std::string("Kein Fenster für die Epic-Anmeldung möglich (") + e.what() +
        ") — öffne den Browser. Den Code danach von Hand einfügen.");
    if (!open_app_window(url, EPIC_LOGIN_TITLE, EPIC_LOGIN_APP_SIZE)) open_default_browser(url);
    return;
  }
  EpicWatchWorld world{
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::steady_clock::duration pause) { std::this_thread::sleep_for(pause); },
      [window] { return window->evaluate(EPIC_PAGE_SCRIPT); },
      [window] { window->destroy(); }};
  // A background thread: the process ends when the window has closed,
  // whether or not the watcher is done. It shares the window, so the window
  // outlives every use it makes of it.
  std::thread([ui_url, world] { _epic_watch(ui_url, world); }).detach();
  window->run();
}

}  // namespace taldrin
