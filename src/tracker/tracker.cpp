#include "tracker/tracker.h"

#include <algorithm>
#include <map>

#include "discovery/detect_running.h"
#include "discovery/installed_games.h"
#include "discovery/normalize.h"
#include "profile/log.h"
#include "tracker/history.h"
#include "tracker/queue.h"

namespace taldrin {
namespace {

// The client of an unconfigured tracker: made for a placeholder on this
// machine (so it loads the stored cookies like any client), then emptied.
constexpr const char* PLACEHOLDER_SERVER = "http://127.0.0.1";

}  // namespace

Tracker::Tracker(const std::string& server, TrackerSeams seams) : seams_(std::move(seams)) {
  state_.client = make_client(server);
}

std::unique_ptr<Tracker> Tracker::unconfigured(TrackerSeams seams) {
  auto tracker = std::make_unique<Tracker>(PLACEHOLDER_SERVER, std::move(seams));
  tracker->state_.client->server.clear();
  return tracker;
}

Tracker::~Tracker() {
  std::unique_lock lock(background_->mutex);
  background_->done.wait(lock, [&] { return background_->running == 0; });
}

std::shared_ptr<Taldrin> Tracker::unconfigured_client() const {
  auto client = make_client(PLACEHOLDER_SERVER);
  client->server.clear();
  return client;
}

void Tracker::start_background(std::function<void()> work) {
  {
    std::lock_guard lock(background_->mutex);
    ++background_->running;
  }
  std::thread([count = background_, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception&) {
      // Each task reports its own failures; nothing may end the process here.
    }
    std::lock_guard lock(count->mutex);
    --count->running;
    count->done.notify_all();
  }).detach();
}

std::shared_ptr<Taldrin> Tracker::make_client(const std::string& server) const {
  return std::make_shared<Taldrin>(server, seams_.request_timeout);
}

std::shared_ptr<Taldrin> Tracker::client() const {
  std::lock_guard lock(mutex_);
  return state_.client;
}

bool Tracker::ready() const {
  std::lock_guard lock(mutex_);
  return state_.ready();
}

GameInventory Tracker::take_inventory() const {
  return seams_.inventory ? seams_.inventory() : installed_games();
}

void Tracker::tick(const std::optional<std::vector<std::string>>& procs) {
  GameInventory games;
  std::set<std::string> library;
  std::shared_ptr<Taldrin> client;
  {
    std::lock_guard lock(mutex_);
    games = state_.games;
    library = state_.library;
    client = state_.client;
  }
  std::optional<std::vector<std::string>> paths = procs;
  if (!paths && seams_.processes) paths = seams_.processes();
  const std::vector<InstalledGame> running = detect_running(games, library, paths);

  std::map<std::string, const InstalledGame*> now;
  std::vector<std::string> order;
  for (const auto& game : running) {
    auto norm = normalize(game.title);
    if (now.emplace(norm, &game).second) order.push_back(norm);
  }

  std::lock_guard lock(mutex_);
  auto& active = state_.active;
  auto is_active = [&](const std::string& norm) {
    return std::any_of(active.begin(), active.end(), [&](const auto& a) { return a.first == norm; });
  };
  // A sign-out (or a sign-out and a new sign-in) during detection: what was
  // seen belongs to the old library, and nobody may be charged for it.
  if (!state_.ready() || state_.client != client) return;
  if (winding_down_ == 0) {
    for (const auto& norm : order) {
      if (is_active(norm)) continue;
      const TimePoint t0 = seams_.clock();
      const InstalledGame& game = *now[norm];
      active.emplace_back(norm, ActiveSession{game.title, game.store, t0, utc_stamp(t0)});
      log("gestartet: " + game.title);
    }
  }
  std::vector<std::string> gone;
  for (const auto& [norm, session] : active)
    if (!now.count(norm)) gone.push_back(norm);
  for (const auto& norm : gone) close_locked(norm);
}

void Tracker::close_locked(const std::string& norm) {
  auto& active = state_.active;
  auto it = std::find_if(active.begin(), active.end(), [&](const auto& a) { return a.first == norm; });
  if (it == active.end()) return;
  const ActiveSession session = std::move(it->second);
  active.erase(it);

  const TimePoint end = seams_.clock();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(end - session.t0).count();
  if (seconds < MIN_SESSION_SECONDS || seconds > MAX_SESSION_SECONDS) {
    log("verworfen: " + session.title + " nach " + std::to_string(seconds) + "s");
    return;
  }
  Json record = Json::object();
  record["title"] = session.title;
  record["store"] = session.store;
  record["started_at"] = session.started_at;
  record["ended_at"] = utc_stamp(end);
  record["seconds"] = seconds;
  queue_record(record);
  log("beendet: " + session.title + " \xE2\x80\x94 " + std::to_string(seconds / 60) + " min");
}

void Tracker::queue_record(const Json& record) {
  queue_add(record);
  history_add(record);
}

Json Tracker::history() const { return history_view(seams_.clock()); }

void Tracker::close_all_locked() {
  while (!state_.active.empty()) close_locked(state_.active.front().first);
}

}  // namespace taldrin
