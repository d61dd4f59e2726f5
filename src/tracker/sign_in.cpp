/*
 * Signs the process's one Tracker in and out, at start-up and from the window. sign_in logs in on
 * a new client outside any lock, then under sign_in_mutex_ swaps it into the shared state with the
 * player number cleared, saves server and username, reloads the library to learn the player, and
 * starts Epic sync and the installed report in the background. sign_out keeps winding_down_ raised
 * while it closes open sessions, flushes and beats, then resets the state to a fresh client with
 * an empty cookie jar. build_tracker reuses the stored session or logs in with given credentials,
 * and stops quietly wherever the window has to take over.
 */
#include "tracker/sign_in.h"

#include <filesystem>
#include <thread>

#include "profile/log.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "tracker/epic_refresh.h"

namespace taldrin {
namespace {

constexpr const char* NO_PLAYER =
    "Zu diesem Konto geh\xC3\xB6rt kein Spieler. Ein Administrator muss es erst zuordnen.";

// Gives an empty string for a non-object, a missing key or a non-string value, so a null user
// yields "" as its username.
std::string text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// A missing "server" comes back empty, which build_tracker treats as unconfigured.
std::string setting(const Json& config, const char* key) { return text_of(config, key); }

void remember_sign_in(const std::string& server, const Json& user) {
  // The username is stored as JSON null when the user object lacks one; the password is never
  // saved.
  save_config({{"server", server}, {"username", user.is_object() && user.contains("username")
                                                     ? user["username"]
                                                     : Json(nullptr)}});
}

}  // namespace

Json Tracker::sign_in(const std::string& server, const std::string& username,
                      const std::string& password) {
  // The new client takes over only once its sign-in succeeded, and then
  // without the old player's number: until the library names the new
  // player, nothing is delivered anywhere.
  std::shared_ptr<Taldrin> fresh = make_client(server);
  // If login throws, nothing below runs, so the state keeps its old client and player.
  Json user = fresh->login(username, password);
  // Sign-ins that overlap (a double click) take over one after the other:
  // else one would check for its player after the next had cleared it.
  std::lock_guard taking_over(sign_in_mutex_);
  with_state([&](TrackerState& s) {
    s.client = fresh;
    s.user = user;
    // Cleared so a flush cannot send the queue to the new server under the old player's number;
    // refresh_library sets it again.
    s.player_id.reset();
  });
  remember_sign_in(fresh->server, user);
  refresh_library();
  // Here the new client stays installed but has no player, so nothing is delivered.
  if (!ready()) throw TaldrinError(NO_PLAYER);
  const auto [titles, installed] = with_state([](TrackerState& s) {
    s.last_error.clear();
    return std::make_pair(s.library.size(), s.games.size());
  });
  log("angemeldet als " + text_of(user, "username") + ", " + std::to_string(titles) + " Titel, " +
      std::to_string(installed) + " installiert");
  start_background([this] { sync_epic(*this); });
  start_background([this] { report_installed(); });
  return user;
}

void Tracker::sign_out() {
  bool was_ready = false;
  {
    std::lock_guard lock(mutex_);
    // Stays raised through the whole sign-out and is lowered only together with the state reset at
    // the end.
    ++winding_down_;
    was_ready = state_.ready();
    // Sessions are closed under the lock, and flush and beat run only when there was a player to
    // deliver them to.
    if (was_ready) close_all_locked();
  }
  if (was_ready) {
    try {
      flush();
      beat();
    } catch (const std::exception& e) {
      log(std::string("Beim Abmelden ging etwas schief: ") + e.what());
    }
  }
  const std::string address = with_state([](TrackerState& s) {
    s.active.clear();
    return s.client->server;
  });
  std::error_code ec;
  // The error_code form makes a missing session file no error.
  std::filesystem::remove(profile().session_file, ec);
  std::shared_ptr<Taldrin> fresh;
  if (address.empty()) {
    fresh = unconfigured_client();
  } else {
    fresh = make_client(address);
  }
  // Emptied so the new client carries no cookie of the signed-out account.
  fresh->jar.clear();
  with_state([&](TrackerState& s) {
    s.client = fresh;
    s.player_id.reset();
    s.library.clear();
    s.user = nullptr;
    s.last_error.clear();
    s.epic_synced.reset();
    --winding_down_;
  });
  log("abgemeldet");
}

std::unique_ptr<Tracker> build_tracker(const SignInOptions& options, TrackerSeams seams) {
  const Json config = load_config();
  const std::string address = options.server.value_or(setting(config, "server"));
  // A blank address gives an unconfigured tracker without any network request.
  if (address.empty()) return Tracker::unconfigured(std::move(seams));

  auto tracker = std::make_unique<Tracker>(address, std::move(seams));
  auto client = tracker->with_state([](TrackerState& s) { return s.client; });
  log("Server " + client->server + " \xE2\x80\x94 pr\xC3\xBC" "fe die gespeicherte Sitzung");

  // A null user means the stored session is no longer valid.
  Json user = client->current_user();
  if (user.is_null()) {
    const std::string username = options.user.value_or(setting(config, "username"));
    const std::string password = options.password.value_or("");
    // There is no stored password, so without one from the command line the tracker returns with
    // no user.
    if (username.empty() || password.empty()) {
      log("keine g\xC3\xBCltige Sitzung \xE2\x80\x94 die Anmeldung erfolgt im Fenster");
      return tracker;
    }
    // A refused login throws out of build_tracker.
    user = client->login(username, password);
  }
  tracker->with_state([&](TrackerState& s) { s.user = user; });
  remember_sign_in(client->server, user);
  const std::string name = text_of(user, "username");
  log("Sitzung gilt f\xC3\xBCr " + name + " \xE2\x80\x94 lade die Bibliothek");

  tracker->refresh_library();
  // Signed in but without a player: no Epic sync and no installed report.
  if (!tracker->ready()) {
    log("Zu diesem Konto geh\xC3\xB6rt kein Spieler \xE2\x80\x94 bitte zuordnen lassen.");
    return tracker;
  }
  if (options.sync_epic) {
    log("gleiche die Epic-Bibliothek ab \xE2\x80\x94 das dauert einen Moment");
    // Runs synchronously here, unlike the background sync that sign_in starts.
    sync_epic(*tracker);
  }
  tracker->report_installed();
  const auto [titles, installed] = tracker->with_state(
      [](const TrackerState& s) { return std::make_pair(s.library.size(), s.games.size()); });
  log("angemeldet als " + name + ", " + std::to_string(titles) + " Titel in der Bibliothek, " +
      std::to_string(installed) + " installiert");
  return tracker;
}

}  // namespace taldrin
