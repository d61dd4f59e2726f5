#include "epic/epic_login.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <thread>

#include "common/errors.h"
#include "epic/epic_settings.h"
#include "platform/browser.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/process_watch.h"
#include "platform/random.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "window/control_key.h"
#include "window/embedded_window.h"
#include "window/window.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view CODE_KEY = "\"authorizationCode\"";
constexpr std::string_view BLANKS = " \t\n\v\f\r";
constexpr const char* HANDOVER_PATH = "/epic";
constexpr std::size_t PROFILE_NAME_BYTES = 8;
// The browser's helper processes may hold files of the profile for a moment
// after the browser itself has ended.
constexpr int PROFILE_REMOVE_ATTEMPTS = 25;
constexpr auto PROFILE_REMOVE_PAUSE = std::chrono::milliseconds(200);
constexpr const char* TRACKER_GONE = "der Tracker läuft nicht mehr";
// A page's origin leaves out its scheme's own port.
constexpr std::pair<std::string_view, std::string_view> DEFAULT_PORTS[] = {{"https://", ":443"},
                                                                          {"http://", ":80"}};

// The slot of the sign-in process started last, and its lock. Never
// destroyed: a sign-in still open when the tracker ends lives on by itself.
std::mutex g_epic_lock;
std::optional<ChildProcess>& _epic_proc = *new std::optional<ChildProcess>;

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

size_t skip_blanks(std::string_view text, size_t at) {
  const size_t next = text.find_first_not_of(BLANKS, at);
  return next == std::string_view::npos ? text.size() : next;
}

// The quoted code right after one occurrence of the key at `after`.
std::optional<std::string> code_after(std::string_view text, size_t after) {
  size_t at = skip_blanks(text, after);
  if (at >= text.size() || text[at] != ':') return std::nullopt;
  at = skip_blanks(text, at + 1);
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  const std::string_view rest = text.substr(at + 1, EPIC_CODE_MAX_CHARS + 1);
  const size_t end = rest.find('"');
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

fs::path epic_profiles() { return profile().dir / EPIC_BROWSER_PROFILE; }

std::string new_profile_name() {
  try {
    return to_hex(secure_random_bytes(PROFILE_NAME_BYTES));
  } catch (const std::exception&) {
    // Only uniqueness matters here.
    return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

// A profile that cannot be removed stays until the next sign-in's start.
void remove_profile(const fs::path& folder) {
  for (int attempt = 0; attempt < PROFILE_REMOVE_ATTEMPTS; ++attempt) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!ec && !fs::exists(folder, ec)) return;
    std::this_thread::sleep_for(PROFILE_REMOVE_PAUSE);
  }
}

// Removes what earlier sign-ins left (a crash, an app-mode browser) and makes
// a new, empty profile folder.
fs::path fresh_profile() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(epic_profiles(), ec)) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
  fs::path folder = epic_profiles() / new_profile_name();
  fs::create_directories(folder, ec);
  return folder;
}

// The profile of one sign-in's window, removed when the window has ended.
struct SignInProfile {
  fs::path folder = fresh_profile();
  ~SignInProfile() { remove_profile(folder); }
};

}  // namespace

std::optional<std::string> _epic_code_in(std::string_view text) {
  for (size_t at = text.find(CODE_KEY); at != std::string_view::npos; at = text.find(CODE_KEY, at + 1)) {
    if (auto code = code_after(text, at + CODE_KEY.size())) return code;
  }
  return std::nullopt;
}

std::string _origin_of(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "";
  const size_t host_end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin(url.substr(0, host_end));
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [scheme, port] : DEFAULT_PORTS) {
    if (origin.starts_with(scheme) && origin.ends_with(port)) origin.resize(origin.size() - port.size());
  }
  return origin;
}

std::optional<std::string> _epic_code_on_page(const Json& seen, const std::string& epic_origin) {
  if (!seen.is_array() || seen.size() != 2 || !seen[0].is_string() || !seen[1].is_string()) return std::nullopt;
  if (epic_origin.empty() || seen[0].get<std::string>() != epic_origin) return std::nullopt;
  return _epic_code_in(seen[1].get<std::string>());
}

std::string _epic_handover_body(const std::string& code) { return json_line(Json{{"code", code}}); }

void _epic_hand_over(const std::string& ui_url, const std::string& code) {
  HttpRequest request;
  request.method = "POST";
  request.url = without_trailing_slashes(ui_url) + HANDOVER_PATH;
  request.headers = {{"Content-Type", "application/json"}, {CONTROL_KEY_HEADER, control_key()}};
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

std::optional<std::string> _epic_watch(const std::string& ui_url, const std::string& epic_origin,
                                       const EpicWatchWorld& world) {
  const auto deadline = world.now() + EPIC_WATCH_LIMIT;
  std::optional<std::string> code;
  while (world.now() < deadline && !code) {
    world.wait(EPIC_LOOK_PAUSE);
    try {
      code = _epic_code_on_page(world.look(), epic_origin);
    } catch (const std::exception&) {
      // A page between two addresses cannot be read; the next pass follows.
    }
  }
  if (code && !world.tracker_runs()) {
    log(std::string("Code konnte nicht übergeben werden: ") + TRACKER_GONE);
  } else if (code) {
    _epic_hand_over(ui_url, *code);
  }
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
      // The key goes through the environment, which only this account can read.
      ChildOptions options;
      options.extra_env = control_child_env();
      _epic_proc = ChildProcess(program, {"--epic-login", ui_url}, options);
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
  SignInProfile sign_in;
  std::shared_ptr<EmbeddedWindow> window;
  try {
    window = std::make_shared<EmbeddedWindow>(EPIC_LOGIN_TITLE, url, EPIC_LOGIN_WIDTH,
                                              EPIC_LOGIN_HEIGHT, sign_in.folder);
  } catch (const std::exception& e) {
    log(std::string("Kein Fenster für die Epic-Anmeldung möglich (") + e.what() +
        ") — öffne den Browser. Den Code danach von Hand einfügen.");
    // The app-mode browser outlives this process: its profile, a fresh one
    // of its own, is removed at the next sign-in's start.
    const fs::path app_profile = epic_profiles() / new_profile_name();
    if (!open_app_window(url, EPIC_LOGIN_TITLE, EPIC_LOGIN_APP_SIZE, app_profile)) open_default_browser(url);
    return;
  }
  // Held from the start, so a process number used again later cannot pass
  // for the tracker. Without a number this process was not started by a
  // tracker and answers for itself.
  std::shared_ptr<ProcessWatch> tracker;
  if (auto pid = inherited_tracker_pid()) tracker = std::make_shared<ProcessWatch>(*pid);
  EpicWatchWorld world{
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::steady_clock::duration pause) { std::this_thread::sleep_for(pause); },
      [window] { return window->evaluate(EPIC_PAGE_SCRIPT); },
      [window] { window->destroy(); },
      [tracker] { return !tracker || tracker->runs(); }};
  // A background thread: the process ends when the window has closed,
  // whether or not the watcher is done. It shares the window, so the window
  // outlives every use it makes of it.
  const std::string epic_origin = _origin_of(epic_settings().web_base);
  std::thread([ui_url, epic_origin, world] { _epic_watch(ui_url, epic_origin, world); }).detach();
  window->run();
}

}  // namespace taldrin
