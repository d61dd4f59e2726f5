// The in-memory Taldrin server of the project's tests and local runs: users,
// players with their libraries, the ignore list and the update files, the
// answers of every API route the tracker calls, and the knobs tests turn
// (forced answers, delays, redirects, extra cookies, recorded requests).
// Networking lives in local_server.h; this unit only turns a request into
// an answer, under one lock.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json_form.h"
#include "platform/http.h"

namespace taldrin {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // without the query
  std::string query;   // after "?", "" when none
  HttpHeaders headers;
  std::string body;

  std::string header(std::string_view name) const;  // "" when absent
};

// How an answer breaks on its way to the client (see answer_faults.h).
enum class AnswerFault {
  none,
  reset,  // half the body, then the connection is reset
  cut,    // half the body, then the connection is closed as if complete
  hang,   // nothing is ever sent; the connection stays open until the server stops
};

// One answer, before it is written to the connection.
struct ServerAnswer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  HttpHeaders headers;  // Set-Cookie, Location, ...
  std::chrono::milliseconds delay{0};
  AnswerFault fault = AnswerFault::none;
};

// A library entry: the title as the server shows it and its normalised form.
struct ServerGame {
  std::string title;
  std::string norm;
};

class TaldrinServerState {
 public:
  // Name of the session cookie the server sets at sign-in.
  static constexpr const char* SESSION_COOKIE = "taldrin_session";

  TaldrinServerState();

  // Forgets everything (users, players, rules, recorded requests); with
  // `demo` the demo account is set up again (see README.md).
  void reset(bool demo);

  // Users and players. A user without player signs in but owns no library.
  void add_user(const std::string& username, const std::string& password,
                std::optional<std::int64_t> player_id);
  void add_player(std::int64_t id, const std::string& name, const std::vector<std::string>& titles);
  void set_library(std::int64_t id, const std::vector<ServerGame>& games);
  // The answer of GET /api/ignored, as given (an array of objects with "norm").
  void set_ignored(const Json& list);
  // The update manifest at /static/tracker.json and files under /static/.
  void set_manifest(const Json& manifest);
  void set_static_file(const std::string& path, const std::string& bytes,
                       const std::string& content_type = "application/octet-stream");

  // Requests to `path` ("*" for every path) get this answer instead, `times`
  // times (-1: until reset). Content type "text/html" makes an error page.
  void force(const std::string& path, int status, const std::string& body,
             const std::string& content_type = "application/json", int times = -1);
  // Answers to `path` ("*" for all) are held back this long.
  void delay(const std::string& path, std::chrono::milliseconds wait);
  // Requests to `path` are redirected with `status` to `location`.
  void redirect(const std::string& path, int status, const std::string& location, int times = -1);
  // Extra Set-Cookie header sent with every answer (error answers included).
  void add_cookie(const std::string& set_cookie);
  // Requests to `path` ("*" for all) are not carried out; their answer
  // breaks as `fault` says, `times` times (-1: until reset).
  void break_answers(const std::string& path, AnswerFault fault, int times = -1);
  // Every signed-in session ends, as when the server's sessions expire:
  // requests with the old cookie get 401 until the next sign-in.
  void expire_sessions();

  // Everything received outside the control routes, oldest first.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  void clear_requests();
  // What a player has delivered: {"sessions": [...], "installed": [...],
  // "presence": [...], "epic": [{"exact": bool, "titles": [...]}]}.
  Json player_data(std::int64_t id) const;

  // Called with the player's id and the records of every accepted session
  // delivery, under the server's lock (keep it short). The program prints them.
  void on_sessions(std::function<void(std::int64_t, const Json&)> report);

  // Turns one request into its answer (control routes under /_control/ too).
  ServerAnswer handle(const RecordedRequest& request);

 private:
  struct User {
    std::string password;
    std::optional<std::int64_t> player_id;
    std::int64_t id = 0;
  };
  struct Player {
    std::string name;
    std::vector<ServerGame> library;
    Json delivered;
  };
  struct Rule {
    ServerAnswer answer;
    int times = -1;
  };

  void reset_locked(bool demo);
  void add_demo_locked();
  std::optional<ServerAnswer> rule_answer_locked(const std::string& path);
  ServerAnswer route_locked(const RecordedRequest& request);
  ServerAnswer control(const RecordedRequest& request);
  ServerAnswer login_locked(const RecordedRequest& request);
  ServerAnswer me_locked(const RecordedRequest& request);
  ServerAnswer library_locked(const RecordedRequest& request);
  ServerAnswer player_route_locked(const RecordedRequest& request);
  ServerAnswer epic_locked(Player& player, const RecordedRequest& request);
  const std::string* session_user_locked(const RecordedRequest& request) const;
  Json user_json_locked(const std::string& username) const;

  mutable std::mutex mutex_;
  std::map<std::string, User> users_;
  std::map<std::int64_t, Player> players_;
  std::map<std::string, std::string> sessions_;  // token -> username
  Json ignored_;
  std::map<std::string, ServerAnswer> static_files_;
  std::map<std::string, Rule> forced_;
  std::map<std::string, Rule> redirects_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::vector<std::string> extra_cookies_;
  std::vector<RecordedRequest> requests_;
  std::int64_t next_user_id_ = 1;
  std::function<void(std::int64_t, const Json&)> sessions_report_;
};

// The server's own normal form of a title for its library entries: lower-case
// letters and digits, everything else a single space.
std::string server_norm(const std::string& title);

// JSON answers of the server.
ServerAnswer json_answer(int status, const Json& body);
ServerAnswer detail_answer(int status, const std::string& detail);

}  // namespace taldrin
