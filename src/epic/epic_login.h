// The Epic sign-in window: a child process that shows Epic's sign-in page,
// watches it for the authorisation code and hands the code to the tracker's
// control server, so the player never copies it by hand.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_form.h"

namespace taldrin {

constexpr const char* EPIC_LOGIN_TITLE = "Bei Epic anmelden";
constexpr int EPIC_LOGIN_WIDTH = 520;
constexpr int EPIC_LOGIN_HEIGHT = 760;
constexpr const char* EPIC_LOGIN_APP_SIZE = "520,800";
constexpr std::chrono::seconds EPIC_LOOK_PAUSE{1};
constexpr std::chrono::seconds EPIC_WATCH_LIMIT{600};
constexpr std::chrono::seconds EPIC_HANDOVER_LIMIT{60};
// The page's origin beside its visible text: a code counts only on Epic's own page.
constexpr const char* EPIC_PAGE_SCRIPT = "[location.origin, document.body ? document.body.innerText : '']";
// Longest code taken from a page; a longer quoted text is no code.
constexpr std::size_t EPIC_CODE_MAX_CHARS = 512;
// The folder of the sign-in windows' browser profiles. Each sign-in gets a
// fresh profile in it, removed when its window ends, so Epic's login never
// outlives the sign-in (after "Trennen" the next one must ask again).
constexpr const char* EPIC_BROWSER_PROFILE = "epic-anmeldung";

// In the tracker: starts the sign-in process for the control server at
// `ui_url` ("http://127.0.0.1:{port}") unless one runs. Never throws. The
// second form starts `program` in place of the running executable (tests).
void start_epic_login(const std::string& ui_url);
void start_epic_login(const std::string& ui_url, const std::filesystem::path& program);

// The whole work of the sign-in process ("--epic-login URL").
void run_epic_login(const std::string& ui_url);

// The code in a page text: the first "authorizationCode" followed by a
// colon and a non-empty quoted text of at most EPIC_CODE_MAX_CHARS without a
// double quote (blanks around the colon allowed); nullopt when there is none
// (null). A plain search: its cost grows with the text, never its depth.
std::optional<std::string> _epic_code_in(std::string_view page_text);

// The origin ("scheme://host[:port]", lower case, default port left out) of
// an address, as a page's location.origin gives it.
std::string _origin_of(std::string_view url);

// The code on a page the script saw ([origin, text]); only a page whose
// origin is `epic_origin` is read at all.
std::optional<std::string> _epic_code_on_page(const Json& seen, const std::string& epic_origin);

// The hand-over's body: {"code": code} as the JSON writer writes it.
std::string _epic_handover_body(const std::string& code);

// Posts the code with the control key to "{ui_url}/epic"; logs "Code konnte
// nicht übergeben werden: …" when that fails, an error status included.
void _epic_hand_over(const std::string& ui_url, const std::string& code);

// What the code watcher works with, so tests can run it without a window
// and without waiting.
struct EpicWatchWorld {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::duration)> wait;
  std::function<Json()> look;       // evaluates the page script; may throw
  std::function<void()> destroy;    // closes the window; may throw
  // Whether the tracker that started this process still runs: once it has
  // ended, another program may listen at its address.
  std::function<bool()> tracker_runs = [] { return true; };
};

// The code watcher: looks at the page once a second for at most 600 seconds,
// takes a code only from a page of `epic_origin`, hands it over while the
// tracker runs, then destroys the window. Returns the code.
std::optional<std::string> _epic_watch(const std::string& ui_url, const std::string& epic_origin,
                                       const EpicWatchWorld& world);

}  // namespace taldrin
