// The client of the Taldrin server's HTTP API: sign-in, the stored session,
// ignore list, library, session delivery, presence, installed games and the
// Epic library upload. Every failure of a request arrives as one TaldrinError
// with a German message for the player. The session cookie survives restarts
// in the profile's session cookie file, written only by a successful login.
//
// One object is used by several threads at once: requests share nothing but
// the cookie store, which has its own lock.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/json_form.h"
#include "platform/http.h"
#include "server/cookie_jar.h"
#include "server/url.h"

namespace taldrin {

// Limit for connecting and for each wait on the server (not the whole request).
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{30};

// The answer of library(): the player's id (absent, or 0, when the account
// has no player) and the normalised titles the player owns.
struct ServerLibrary {
  std::optional<std::int64_t> player_id;
  std::set<std::string> games;
};

class Taldrin {
 public:
  // Normalises `server` (TaldrinError when blank) and loads the session
  // cookie file when it exists; a broken file is ignored. `wait_limit` is
  // for tests only: the product always uses REQUEST_TIMEOUT.
  explicit Taldrin(const std::string& server,
                   std::chrono::milliseconds wait_limit = REQUEST_TIMEOUT);
  Taldrin(const Taldrin&) = delete;
  Taldrin& operator=(const Taldrin&) = delete;

  // Trims white space and trailing "/", puts "https://" in front of an
  // address without "http://" or "https://". Blank: TaldrinError
  // "Bitte die Adresse der Taldrin-Instanz eintragen.".
  static std::string _normalize(const std::string& server);

  // One request to `server` + `path`; the method defaults to POST with data
  // and GET without. Returns the parsed answer, {} for an empty body.
  Json _request(const std::string& path, const std::optional<std::string>& data = std::nullopt,
                const std::map<std::string, std::string>& headers = {},
                const std::optional<std::string>& method = std::nullopt);

  // POST /api/auth/login; saves the cookie store to the session file on
  // success and returns the answer's "user" object.
  Json login(const std::string& username, const std::string& password);
  // GET /api/auth/me: the "user" member, or null (also on any failure).
  Json current_user();
  // GET /api/ignored: the non-empty "norm" members.
  std::set<std::string> ignored();
  // GET /api/me/library.
  ServerLibrary library();
  // POST /api/players/{id}/sessions with the queue's session records (array).
  Json send(std::int64_t player_id, const Json& sessions);
  // PUT /api/players/{id}/installed with an array of {"title", "store"}.
  Json report_installed(std::int64_t player_id, const Json& games);
  // POST /api/players/{id}/presence with {"playing": playing}; `playing` is an
  // array of {"title", "store"}.
  Json presence(std::int64_t player_id, const Json& playing);
  // POST /api/players/{id}/epic?exact=0|1, the titles as one text file in a
  // multipart form.
  Json upload_epic(std::int64_t player_id, const std::vector<std::string>& titles,
                   bool exact = false);

  // The normalised address; set to "" for a tracker without a server.
  std::string server;
  // The cookie store; emptied at sign-out.
  CookieJar jar;

 private:
  // One hop: sends with the fitting cookies, takes the answer's cookies.
  HttpResponse _exchange(const Url& url, const std::string& method, const HttpHeaders& headers,
                         const std::optional<std::string>& body);
  // One request, following redirects unless `follow` is false; the answer
  // whatever its status.
  HttpResponse _send(const std::string& path, const std::optional<std::string>& data,
                     const std::map<std::string, std::string>& headers,
                     const std::optional<std::string>& method, bool follow);
  Json _json_request(const std::string& path, const std::string& method, const Json& body);

  std::chrono::milliseconds wait_limit_;
};

}  // namespace taldrin
