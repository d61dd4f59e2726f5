/*
 * Keeps the whole fake Taldrin server in memory behind mutex_: users by name, players by id with
 * their library and delivered data, session tokens, the ignored list, static files and test rules.
 * handle() sends /_control/ requests to control() without recording them. Every other request is
 * recorded and answered by a redirect or forced rule if one applies, otherwise by route_locked;
 * the answer then gets the extra cookies and any delay. Login creates a session token, and the
 * Cookie header must carry it for /api/auth/me, the library route and the player routes. Methods
 * ending in _locked expect the caller to hold mutex_.
 */
#include "server_state.h"

#include <algorithm>
#include <cctype>

#include "platform/random.h"

namespace taldrin {
namespace {

constexpr const char* DEMO_USER = "demo";
constexpr const char* DEMO_PASSWORD = "demo";
constexpr std::int64_t DEMO_PLAYER = 1;
constexpr const char* DEMO_USER_WITHOUT_PLAYER = "gast";
constexpr std::size_t SESSION_TOKEN_BYTES = 16;
const std::vector<std::string> DEMO_LIBRARY = {"Hollow Knight", "Stardew Valley", "Celeste",
                                               "Hades", "Rocket League", "Fortnite"};
constexpr const char* DEMO_VERSION = "1.9.0";
constexpr const char* DEMO_FILE = "/static/TaldrinTracker-1.9.0.exe";
constexpr const char* CONTROL_PREFIX = "/_control/";
constexpr const char* PLAYER_PREFIX = "/api/players/";

// Compares ASCII letters case-insensitively and checks the lengths first, so "content-type"
// matches "Content-Type".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The value of one cookie in a Cookie header.
std::string cookie_value(const std::string& header, const std::string& name) {
  // Splits on ';' and trims leading spaces from each item; for "a=1; sid=abc" and name sid it
  // returns "abc". A missing cookie or an empty header gives "", which session_user_locked treats
  // as no session.
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    std::string item = header.substr(start, end == std::string::npos ? end : end - start);
    size_t first = item.find_first_not_of(' ');
    if (first != std::string::npos) item.erase(0, first);
    if (item.starts_with(name + "=")) return item.substr(name.size() + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// The titles of the text file in a multipart form.
std::optional<std::vector<std::string>> multipart_titles(const RecordedRequest& request) {
  // Takes everything after "boundary=" as the boundary. The body must start with the opening
  // delimiter line and contain both a blank line and a closing delimiter; otherwise the result is
  // nullopt. Only the first part is read.
  std::string type = request.header("Content-Type");
  size_t at = type.find("boundary=");
  if (at == std::string::npos) return std::nullopt;
  std::string boundary = "--" + type.substr(at + 9);
  const std::string& body = request.body;
  size_t head = body.find(boundary + "\r\n");
  size_t start = body.find("\r\n\r\n", head);
  size_t end = body.find("\r\n" + boundary + "--", start);
  if (head != 0 || start == std::string::npos || end == std::string::npos) return std::nullopt;
  std::string content = body.substr(start + 4, end - start - 4);
  std::vector<std::string> titles;
  size_t from = 0;
  // Splits the content on '\n' only, so a trailing newline adds a last empty title and CRLF lines
  // keep their '\r'; "Celeste\nHades\n" gives "Celeste", "Hades" and "". Empty content gives an
  // empty list rather than nullopt. epic_locked skips titles whose norm is empty.
  while (from <= content.size() && !content.empty()) {
    size_t nl = content.find('\n', from);
    titles.push_back(content.substr(from, nl == std::string::npos ? nl : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return titles;
}

Json games_json(const std::vector<ServerGame>& games) {
  Json list = Json::array();
  for (const auto& g : games) list.push_back({{"title", g.title}, {"norm", g.norm}});
  return list;
}

}  // namespace

// Searches linearly and case-insensitively; the first matching header wins, and a missing one
// gives "".
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return "";
}

// Lowercases runs of letters and digits and joins them with single spaces, dropping leading and
// trailing separators: "Hollow Knight: Silksong!" becomes "hollow knight silksong". The
// !norm.empty() check keeps a leading separator from producing a leading space. Library lookups
// compare these norms.
std::string server_norm(const std::string& title) {
  std::string norm;
  bool space = false;
  for (unsigned char c : title) {
    if (std::isalnum(c)) {
      if (space && !norm.empty()) norm += ' ';
      norm += static_cast<char>(std::tolower(c));
      space = false;
    } else {
      space = true;
    }
  }
  return norm;
}

ServerAnswer json_answer(int status, const Json& body) {
  ServerAnswer answer;
  answer.status = status;
  answer.body = json_line(body);
  return answer;
}

ServerAnswer detail_answer(int status, const std::string& detail) {
  return json_answer(status, Json{{"detail", detail}});
}

// Called before any other thread can reach the object, so the unlocked reset is enough here.
TaldrinServerState::TaldrinServerState() { reset_locked(false); }

void TaldrinServerState::reset(bool demo) {
  std::lock_guard lock(mutex_);
  reset_locked(demo);
}

// Clears all data and rules, requests and sessions included, and restarts user ids at 1; the
// sessions report callback survives a reset.
void TaldrinServerState::reset_locked(bool demo) {
  users_.clear();
  players_.clear();
  sessions_.clear();
  ignored_ = Json::array();
  static_files_.clear();
  forced_.clear();
  redirects_.clear();
  delays_.clear();
  extra_cookies_.clear();
  requests_.clear();
  next_user_id_ = 1;
  if (demo) add_demo_locked();
}

// Sets up two users with the same password, one tied to player 1 and one without a player. It also
// adds the player's library, one ignored title, a downloadable file and a manifest at
// /static/tracker.json that points to that file.
void TaldrinServerState::add_demo_locked() {
  users_[DEMO_USER] = User{DEMO_PASSWORD, DEMO_PLAYER, next_user_id_++};
  users_[DEMO_USER_WITHOUT_PLAYER] = User{DEMO_PASSWORD, std::nullopt, next_user_id_++};
  Player& player = players_[DEMO_PLAYER];
  player.name = "Demo-Spieler";
  for (const auto& title : DEMO_LIBRARY) player.library.push_back({title, server_norm(title)});
  ignored_ = Json::array({{{"title", "Steamworks Common Redistributables"},
                           {"norm", "steamworks common redistributables"}}});
  // json_answer supplies the status; the content type and body are then replaced with the file's
  // own.
  ServerAnswer file = json_answer(200, nullptr);
  file.content_type = "application/octet-stream";
  file.body = "Taldrin-Tracker 1.9.0 demo file\n";
  static_files_[DEMO_FILE] = file;
  Json manifest = {{"version", DEMO_VERSION}, {"file", DEMO_FILE}, {"notes", Json::array()}};
  static_files_["/static/tracker.json"] = json_answer(200, manifest);
}

// An existing username is replaced and gets a new id. Sessions map tokens to names, so they stay
// logged in as the new record.
void TaldrinServerState::add_user(const std::string& username, const std::string& password,
                                  std::optional<std::int64_t> player_id) {
  std::lock_guard lock(mutex_);
  users_[username] = User{password, player_id, next_user_id_++};
}

// Creates the player if needed and replaces its name and library; an existing player keeps its
// delivered data.
void TaldrinServerState::add_player(std::int64_t id, const std::string& name,
                                    const std::vector<std::string>& titles) {
  std::lock_guard lock(mutex_);
  Player& player = players_[id];
  player.name = name;
  player.library.clear();
  for (const auto& title : titles) player.library.push_back({title, server_norm(title)});
}

// Stores the games exactly as given, norms included, without recomputing them; an unknown id
// creates a player with an empty name.
void TaldrinServerState::set_library(std::int64_t id, const std::vector<ServerGame>& games) {
  std::lock_guard lock(mutex_);
  players_[id].library = games;
}

void TaldrinServerState::set_ignored(const Json& list) {
  std::lock_guard lock(mutex_);
  ignored_ = list;
}

void TaldrinServerState::set_manifest(const Json& manifest) {
  std::lock_guard lock(mutex_);
  static_files_["/static/tracker.json"] = json_answer(200, manifest);
}

void TaldrinServerState::set_static_file(const std::string& path, const std::string& bytes,
                                         const std::string& content_type) {
  std::lock_guard lock(mutex_);
  ServerAnswer file;
  file.content_type = content_type;
  file.body = bytes;
  static_files_[path] = file;
}

// Replaces any rule for this path or for "*". A negative times means unlimited, a positive count
// is used up one request at a time, and 0 is never applied.
void TaldrinServerState::force(const std::string& path, int status, const std::string& body,
                               const std::string& content_type, int times) {
  std::lock_guard lock(mutex_);
  ServerAnswer answer;
  answer.status = status;
  answer.body = body;
  answer.content_type = content_type;
  forced_[path] = Rule{answer, times};
}

// A delay for "*" applies to every routed path; handle() decides which delay wins when both exist.
void TaldrinServerState::delay(const std::string& path, std::chrono::milliseconds wait) {
  std::lock_guard lock(mutex_);
  delays_[path] = wait;
}

// The answer carries the location both as a Location header and as a link in the body; times works
// as in force().
void TaldrinServerState::redirect(const std::string& path, int status, const std::string& location,
                                  int times) {
  std::lock_guard lock(mutex_);
  ServerAnswer answer;
  answer.status = status;
  answer.content_type = "text/html";
  answer.body = "<a href=\"" + location + "\">Weiter</a>";
  answer.headers.emplace_back("Location", location);
  redirects_[path] = Rule{answer, times};
}

// player_route_locked calls this once per accepted /sessions delivery, with the player id and the
// received array, while mutex_ is held.
void TaldrinServerState::on_sessions(std::function<void(std::int64_t, const Json&)> report) {
  std::lock_guard lock(mutex_);
  sessions_report_ = std::move(report);
}

// Each stored cookie adds one more Set-Cookie header to every non-control answer, forced and
// redirected ones included.
void TaldrinServerState::add_cookie(const std::string& set_cookie) {
  std::lock_guard lock(mutex_);
  extra_cookies_.push_back(set_cookie);
}

std::vector<RecordedRequest> TaldrinServerState::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Matches the path exactly, without the query.
std::vector<RecordedRequest> TaldrinServerState::requests_to(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& r : requests_)
    if (r.path == path) matching.push_back(r);
  return matching;
}

void TaldrinServerState::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Starts from what the player has delivered and fills in an empty list for each of the four
// delivery kinds that is missing; an unknown id gives just those four empty lists and no library.
Json TaldrinServerState::player_data(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = players_.find(id);
  Json data = it == players_.end() ? Json() : it->second.delivered;
  for (const char* key : {"sessions", "installed", "presence", "epic"})
    if (!data.contains(key)) data[key] = Json::array();
  if (it != players_.end()) data["library"] = games_json(it->second.library);
  return data;
}

ServerAnswer TaldrinServerState::handle(const RecordedRequest& request) {
  if (request.path.starts_with(CONTROL_PREFIX)) return control(request);
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  ServerAnswer answer;
  // A rule replaces routing entirely, so a forced answer on the login path creates no session.
  if (auto ruled = rule_answer_locked(request.path)) answer = *ruled;
  else answer = route_locked(request);
  for (const auto& cookie : extra_cookies_) answer.headers.emplace_back("Set-Cookie", cookie);
  // The path is checked before "*", so when both have a delay the "*" one wins.
  for (const std::string& key : {request.path, std::string("*")})
    if (auto it = delays_.find(key); it != delays_.end()) answer.delay = it->second;
  return answer;
}

// A forced answer or a redirect set up for this path, used up by one.
std::optional<ServerAnswer> TaldrinServerState::rule_answer_locked(const std::string& path) {
  // Redirects come before forced answers, and an exact path before "*". An exhausted rule (times
  // 0) is skipped and the search moves on; with times 2, the first two requests get the rule's
  // answer and the third is routed normally.
  for (auto* rules : {&redirects_, &forced_}) {
    for (const std::string& key : {path, std::string("*")}) {
      auto it = rules->find(key);
      if (it == rules->end() || it->second.times == 0) continue;
      if (it->second.times > 0) --it->second.times;
      return it->second.answer;
    }
  }
  return std::nullopt;
}

ServerAnswer TaldrinServerState::route_locked(const RecordedRequest& request) {
  const std::string& path = request.path;
  const std::string& method = request.method;
  if (path == "/api/auth/login") {
    return method == "POST" ? login_locked(request) : detail_answer(405, "Methode nicht erlaubt.");
  }
  if (path == "/api/auth/me") return me_locked(request);
  if (path == "/api/ignored") return json_answer(200, ignored_);
  if (path == "/api/me/library") return library_locked(request);
  if (path.starts_with(PLAYER_PREFIX)) return player_route_locked(request);
  // Static files answer GET only; any other method on a static path gets 404.
  if (auto it = static_files_.find(path); it != static_files_.end() && method == "GET")
    return it->second;
  return detail_answer(404, "Nicht gefunden.");
}

// The returned pointer points into sessions_ and stays valid only while mutex_ is held.
const std::string* TaldrinServerState::session_user_locked(const RecordedRequest& request) const {
  std::string token = cookie_value(request.header("Cookie"), SESSION_COOKIE);
  auto it = sessions_.find(token);
  return token.empty() || it == sessions_.end() ? nullptr : &it->second;
}

Json TaldrinServerState::user_json_locked(const std::string& username) const {
  const User& user = users_.at(username);
  Json player = user.player_id ? Json(*user.player_id) : Json();
  return {{"id", user.id}, {"username", username}, {"display_name", username}, {"player_id", player}};
}

// A malformed body or a missing or non-string field gives 422 with a detail list; a wrong name or
// password gives 401. Each login adds a new token of 16 random bytes in hex (32 characters), and
// older sessions stay valid.
ServerAnswer TaldrinServerState::login_locked(const RecordedRequest& request) {
  auto body = json_parse(request.body);
  if (!body || !body->is_object() || !(*body)["username"].is_string() ||
      !(*body)["password"].is_string())
    return json_answer(422, {{"detail", Json::array({{{"msg", "Benutzername und Passwort fehlen."}}})}});
  std::string username = (*body)["username"].get<std::string>();
  auto it = users_.find(username);
  if (it == users_.end() || it->second.password != (*body)["password"].get<std::string>())
    return detail_answer(401, "Benutzername oder Passwort falsch.");
  std::string token = to_hex(secure_random_bytes(SESSION_TOKEN_BYTES));
  sessions_[token] = username;
  ServerAnswer answer = json_answer(200, {{"user", user_json_locked(username)}});
  answer.headers.emplace_back("Set-Cookie", std::string(SESSION_COOKIE) + "=" + token +
                                                "; Path=/; HttpOnly; SameSite=Lax");
  return answer;
}

ServerAnswer TaldrinServerState::me_locked(const RecordedRequest& request) {
  const std::string* username = session_user_locked(request);
  if (!username) return detail_answer(401, "Nicht angemeldet.");
  return json_answer(200, {{"user", user_json_locked(*username)}});
}

// A user without a player, or whose player has no record, gets an empty games list with status
// 200.
ServerAnswer TaldrinServerState::library_locked(const RecordedRequest& request) {
  const std::string* username = session_user_locked(request);
  if (!username) return detail_answer(401, "Nicht angemeldet.");
  const User& user = users_.at(*username);
  Json games = Json::array();
  if (user.player_id && players_.count(*user.player_id))
    games = games_json(players_.at(*user.player_id).library);
  Json player = user.player_id ? Json(*user.player_id) : Json();
  return json_answer(200, {{"player_id", player}, {"games", games}});
}

ServerAnswer TaldrinServerState::player_route_locked(const RecordedRequest& request) {
  std::string rest = request.path.substr(std::string(PLAYER_PREFIX).size());
  size_t slash = rest.find('/');
  std::string id_text = rest.substr(0, slash);
  std::string route = slash == std::string::npos ? "" : rest.substr(slash);
  // Allowing at most 15 digits keeps stoll below the int64 limit of about 9.2e18. Empty or
  // non-digit ids get 404 before the session is checked.
  if (id_text.empty() || !std::all_of(id_text.begin(), id_text.end(), [](unsigned char c) { return std::isdigit(c); }) || id_text.size() > 15)
    return detail_answer(404, "Nicht gefunden.");
  const std::string* username = session_user_locked(request);
  if (!username) return detail_answer(401, "Nicht angemeldet.");
  std::int64_t id = std::stoll(id_text);
  // A user may reach only their own player, and that player must exist; this 403 comes before the
  // sub-route is checked.
  if (users_.at(*username).player_id != id || !players_.count(id))
    return detail_answer(403, "Kein Zugriff auf diesen Spieler.");
  Player& player = players_[id];
  // /installed takes PUT and the other sub-routes take POST; the route is checked for 404 before
  // the method is checked for 405.
  const std::string want = route == "/installed" ? "PUT" : "POST";
  if (route != "/sessions" && route != "/installed" && route != "/presence" && route != "/epic")
    return detail_answer(404, "Nicht gefunden.");
  if (request.method != want) return detail_answer(405, "Methode nicht erlaubt.");
  if (route == "/epic") return epic_locked(player, request);
  auto body = json_parse(request.body);
  if (!body) return detail_answer(400, "Ungültiges JSON.");
  if (route == "/sessions" && body->is_array()) {
    // Sessions are appended record by record and then reported, whereas /installed stores the
    // whole array as one snapshot and /presence stores the playing list as one entry.
    for (const auto& record : *body) player.delivered["sessions"].push_back(record);
    if (sessions_report_) sessions_report_(id, *body);
    return json_answer(200, {{"received", body->size()}});
  }
  if (route == "/installed" && body->is_array()) {
    player.delivered["installed"].push_back(*body);
    return json_answer(200, {{"installed", body->size()}});
  }
  if (route == "/presence" && body->is_object() && (*body)["playing"].is_array()) {
    player.delivered["presence"].push_back((*body)["playing"]);
    return json_answer(200, {{"ok", true}});
  }
  return detail_answer(422, "Unerwartete Form der Daten.");
}

// Records the raw titles and the exact flag before importing. imported counts titles with a
// non-empty norm, and added counts those whose norm was not yet in the library. With "celeste"
// owned, the titles Celeste, Hades, Hades give imported 3 and added 1, because the first Hades is
// already in the library when the second is checked.
ServerAnswer TaldrinServerState::epic_locked(Player& player, const RecordedRequest& request) {
  auto titles = multipart_titles(request);
  if (!titles) return detail_answer(400, "Keine Datei im Formular.");
  // exact is a substring test on the raw query, so "exact=1" anywhere in it counts.
  bool exact = request.query.find("exact=1") != std::string::npos;
  player.delivered["epic"].push_back({{"exact", exact}, {"titles", *titles}});
  int imported = 0, added = 0;
  for (const auto& title : *titles) {
    std::string norm = server_norm(title);
    if (norm.empty()) continue;
    ++imported;
    bool owned = std::any_of(player.library.begin(), player.library.end(),
                             [&](const ServerGame& g) { return g.norm == norm; });
    if (owned) continue;
    player.library.push_back({title, norm});
    ++added;
  }
  return json_answer(200, {{"imported", imported}, {"added", added}, {"exact", exact}});
}

}  // namespace taldrin
