#include "window/embedded_window.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "common/errors.h"
#include "common/text.h"
#include "platform/browser.h"
#include "window/window.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr auto EVALUATE_LIMIT = std::chrono::seconds(10);
constexpr auto TARGET_RETRY = std::chrono::milliseconds(100);
constexpr auto RUN_STEP = std::chrono::milliseconds(200);
// A browser asked to close that is still there after this is ended by force.
constexpr auto CLOSE_WAIT = std::chrono::seconds(5);

constexpr const char* UNAVAILABLE = "kein eingebettetes Browserfenster verfügbar: ";
constexpr const char* NO_BROWSER = "kein Chromium-Browser (Edge, Chrome) gefunden";

std::vector<std::string> browser_arguments(const std::string& url, int width, int height,
                                           const fs::path& profile_folder) {
  std::vector<std::string> args = {
      "--remote-debugging-pipe",
      "--app=" + url,
      "--user-data-dir=" + path_to_utf8(profile_folder),
      "--no-first-run",
      "--no-default-browser-check",
      // Driven over the pipe, the browser would tell pages it is automated
      // (navigator.webdriver); sign-in pages with bot protection refuse that.
      "--disable-blink-features=AutomationControlled",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
  // Chromium does not start as root with its sandbox; only then is it left out.
  if (browser_needs_no_sandbox()) args.push_back("--no-sandbox");
  return args;
}

}  // namespace

EmbeddedWindow::EmbeddedWindow(const std::string&, const std::string& url, int width, int height,
                               const fs::path& profile_folder) {
  const auto exe = _browser_exe();
  if (!exe) throw TaldrinError(std::string(UNAVAILABLE) + NO_BROWSER);
  const auto deadline = std::chrono::steady_clock::now() + BROWSER_ANSWER_LIMIT;
  std::unique_ptr<PipeStream> stream;
  try {
    stream = std::make_unique<PipeStream>();
  } catch (const std::system_error& e) {
    throw TaldrinError(UNAVAILABLE + std::string(e.what()));
  }
  ChildOptions options;
  // The browser's own chatter on its error output is not the player's business.
  options.output = ChildOutput::discard;
  options.child_fd3 = stream->child_reads();
  options.child_fd4 = stream->child_writes();
  // In the starter's process group, so that ending the window process's
  // group ends its browser as well.
  options.own_process_group = false;
  try {
    browser_.emplace(*exe, browser_arguments(url, width, height, profile_folder), options);
  } catch (const std::system_error& e) {
    throw TaldrinError(UNAVAILABLE + std::string(e.what()));
  }
  browser_pid_ = browser_->pid();
  stream->close_child_ends();
  pipe_ = std::make_unique<DevToolsPipe>(std::move(stream));
  try {
    attach_page(deadline);
  } catch (const TaldrinError& e) {
    browser_->terminate();
    browser_->wait_for(CLOSE_WAIT);
    throw TaldrinError(UNAVAILABLE + path_to_utf8(exe->filename()) + ": " + e.what());
  }
}

EmbeddedWindow::~EmbeddedWindow() {
  if (browser_ && browser_->running()) {
    browser_->terminate();
    browser_->wait_for(CLOSE_WAIT);
  }
}

void EmbeddedWindow::attach_page(std::chrono::steady_clock::time_point deadline) {
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  // The app window's page may appear a moment after the browser answers.
  std::string target;
  while (target.empty()) {
    if (left().count() <= 0) throw TaldrinError("Browser zeigt keine Seite");
    target = page_target(pipe_->call("Target.getTargets", Json::object(), "", left()));
    if (target.empty()) std::this_thread::sleep_for(TARGET_RETRY);
  }
  Json attached = pipe_->call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}},
                              "", std::max(left(), std::chrono::milliseconds(1)));
  auto session = attached.find("sessionId");
  if (session == attached.end() || !session->is_string()) {
    throw TaldrinError("Browser gibt keine Sitzung für die Seite");
  }
  session_ = session->get<std::string>();
}

void EmbeddedWindow::run() {
  std::optional<std::chrono::steady_clock::time_point> force_at;
  while (!browser_->wait_for(RUN_STEP)) {
    if (!destroy_asked_) continue;
    if (!force_at) force_at = std::chrono::steady_clock::now() + CLOSE_WAIT;
    if (std::chrono::steady_clock::now() >= *force_at) browser_->terminate();
  }
}

void EmbeddedWindow::navigate(const std::string& url) {
  pipe_->call("Page.navigate", {{"url", url}}, session_, EVALUATE_LIMIT);
}

Json EmbeddedWindow::evaluate(const std::string& script) {
  Json params{{"expression", script}, {"returnByValue", true}};
  return evaluated_value(pipe_->call("Runtime.evaluate", params, session_, EVALUATE_LIMIT));
}

void EmbeddedWindow::destroy() {
  destroy_asked_ = true;
  pipe_->send("Browser.close");
}

}  // namespace taldrin
