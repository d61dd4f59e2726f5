/*
 * Implements the Taldrin client. Each API method builds a path under the normalised server address
 * and calls _request, or _send directly when delivering sessions. _send parses the address and
 * lets send_following_redirects drive the hops, and each hop runs through _exchange, which
 * attaches the cookies the jar holds for that hop's URL and passes the answer's Set-Cookie values
 * back to the jar. answer_of turns a non-2xx status or an unreadable body into TaldrinError, and
 * the typed methods check the JSON shape before returning. Transport, address and redirect
 * failures are all mapped to German messages, so callers need to catch only one error type.
 */
#include "server/taldrin.h"

#include <algorithm>
#include <cctype>

#include "discovery/unicode_text.h"
#include "platform/http.h"
#include "profile/profile_dir.h"
#include "server/answer_errors.h"
#include "server/multipart.h"
#include "server/redirects.h"
#include "server/url.h"

namespace taldrin {
namespace {

constexpr const char* MSG_NO_ADDRESS = "Bitte die Adresse der Taldrin-Instanz eintragen.";
constexpr const char* MSG_UNREACHABLE = "Server nicht erreichbar: ";
constexpr const char* MSG_BAD_ADDRESS = "Ungültige Serveradresse: ";
constexpr const char* MSG_BAD_REDIRECT = "Der Server leitet auf eine ungültige Adresse um: ";
constexpr const char* MSG_TOO_MANY_REDIRECTS = "Der Server leitet zu oft um.";
constexpr const char* MSG_UNEXPECTED = "Unerwartete Antwort vom Server.";
constexpr const char* MSG_DELIVERY_REDIRECTED_BEFORE = "Der Server leitet die Zustellung um (HTTP ";
constexpr const char* MSG_DELIVERY_REDIRECTED_AFTER = ") — die Sitzungen wurden nicht angenommen.";
constexpr const char* JSON_TYPE = "application/json";

// The argument is an unsigned char because std::isspace is undefined for negative values other
// than EOF, which bytes of UTF-8 text would otherwise be.
bool is_blank(unsigned char c) { return std::isspace(c) != 0; }

// The parsed body of a successful answer; TaldrinError for any other.
Json answer_of(const HttpResponse& response) {
  // Any status outside 2xx, for example 404 or an unfollowed 302, becomes an error whose text
  // error_message_for builds from the status and body.
  if (response.status < 200 || response.status > 299)
    throw TaldrinError(error_message_for(response.status, response.body));
  const std::string& body = response.body;
  // An empty or blank body yields an empty object, so callers can test members without a parse
  // failure; all_of is true for an empty range.
  if (std::all_of(body.begin(), body.end(), is_blank)) return Json::object();
  auto parsed = json_parse(body);
  if (!parsed) throw TaldrinError(MSG_UNEXPECTED);
  return *parsed;
}

// For example, player_path(42, "/sessions") gives "/api/players/42/sessions".
std::string player_path(std::int64_t player_id, const std::string& route) {
  return "/api/players/" + std::to_string(player_id) + route;
}

// An absent or null player_id gives nullopt and an integer is returned as is. A float is accepted
// only when it is whole, so 7.0 gives 7 and 7.5 throws; any other type throws.
std::optional<std::int64_t> player_id_of(const Json& answer) {
  if (!answer.contains("player_id") || answer["player_id"].is_null()) return std::nullopt;
  const Json& id = answer["player_id"];
  if (id.is_number_integer()) return id.get<std::int64_t>();
  if (id.is_number_float() && id.get<double>() == static_cast<double>(static_cast<std::int64_t>(id.get<double>())))
    return static_cast<std::int64_t>(id.get<double>());
  throw TaldrinError(MSG_UNEXPECTED);
}

}  // namespace

// The member initializer normalises the address first, so a blank address throws before the
// session file is read.
Taldrin::Taldrin(const std::string& server_address, std::chrono::milliseconds wait_limit)
    : server(_normalize(server_address)), wait_limit_(wait_limit) {
  jar.load(profile().session_file);  // a missing or broken file leaves what was read
}

std::string Taldrin::_normalize(const std::string& server) {
  // White space of any script goes: an address pasted with a no-break or an
  // ideographic space must not fail later as an unknown host name.
  std::string text = trim_white_space(server);
  // Blanks between trailing slashes go too, so an address of only blanks and
  // slashes (" / / ") counts as blank.
  while (!text.empty() && text.back() == '/') {
    // Each pass drops one slash and trims again. For "x.example/ /": pop gives "x.example/ ", trim
    // gives "x.example/", and pop gives "x.example".
    text.pop_back();
    text = trim_white_space(text);
  }
  // The check comes after the loop, so "///" and " / / " are refused as well.
  if (text.empty()) throw TaldrinError(MSG_NO_ADDRESS);
  if (!text.starts_with("http://") && !text.starts_with("https://")) text = "https://" + text;
  return text;
}

HttpResponse Taldrin::_exchange(const Url& url, const std::string& method,
                                const HttpHeaders& headers,
                                const std::optional<std::string>& body) {
  HttpRequest request;
  request.method = method;
  request.url = url.text();
  request.headers = headers;
  request.body = body;
  request.wait_limit = wait_limit_;
  // Cookies are chosen again for each hop's URL, so a redirect to another host receives only the
  // cookies that fit that host.
  std::string cookie = jar.header_for(url);
  if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
  try {
    HttpResponse response = http_send(request);
    // Set-Cookie values are stored before the status is examined, so cookies from error or
    // redirect answers are kept too.
    jar.take(url, response.header_values("Set-Cookie"));
    return response;
  } catch (const HttpTransportError& e) {
    // Transport failures and the std::invalid_argument that http_send may raise for an unusable
    // URL both become TaldrinError; the latter message names the request's address.
    throw TaldrinError(MSG_UNREACHABLE + std::string(e.what()));
  } catch (const std::invalid_argument&) {
    throw TaldrinError(MSG_BAD_ADDRESS + request.url);
  }
}

HttpResponse Taldrin::_send(const std::string& path, const std::optional<std::string>& data,
                            const std::map<std::string, std::string>& headers,
                            const std::optional<std::string>& method, bool follow) {
  HttpHop hop;
  // The method defaults to POST when there is a body and to GET when there is none.
  hop.method = method.value_or(data ? "POST" : "GET");
  hop.headers.assign(headers.begin(), headers.end());
  hop.body = data;
  // server carries no trailing slash after _normalize, and every path starts with "/", so joining
  // them yields exactly one slash.
  const std::string address = server + path;
  auto url = parse_url(address);
  if (!url) throw TaldrinError(MSG_BAD_ADDRESS + address);
  hop.url = *url;
  // Every hop, the first as well as each redirect, re-enters _exchange and so gets cookie handling
  // and error mapping.
  auto exchange = [this](const HttpHop& h) { return _exchange(h.url, h.method, h.headers, h.body); };
  // Without following, the first answer is returned whatever its status; send relies on this to
  // see a redirect status.
  if (!follow) return exchange(hop);
  try {
    return send_following_redirects(std::move(hop), exchange);
  } catch (const RedirectError& e) {
    // Too many hops and an unusable redirect target each get their own message; the latter
    // includes the target.
    if (e.kind == RedirectError::Kind::too_many) throw TaldrinError(MSG_TOO_MANY_REDIRECTS);
    throw TaldrinError(MSG_BAD_REDIRECT + e.target);
  }
}

Json Taldrin::_request(const std::string& path, const std::optional<std::string>& data,
                       const std::map<std::string, std::string>& headers,
                       const std::optional<std::string>& method) {
  // Always follows redirects; only send bypasses this.
  return answer_of(_send(path, data, headers, method, true));
}

Json Taldrin::_json_request(const std::string& path, const std::string& method, const Json& body) {
  return _request(path, json_line(body), {{"Content-Type", JSON_TYPE}}, method);
}

Json Taldrin::login(const std::string& username, const std::string& password) {
  Json body = {{"username", username}, {"password", password}};
  Json answer = _json_request("/api/auth/login", "POST", body);
  // The session file is written only after the answer's shape is checked, but the cookies this
  // answer set are already in the in-memory jar.
  if (!answer.is_object() || !answer.contains("user") || !answer["user"].is_object())
    throw TaldrinError(MSG_UNEXPECTED);
  jar.save(profile().session_file);  // a failed save only costs the next start a sign-in
  return answer["user"];
}

Json Taldrin::current_user() {
  // Any TaldrinError, including an unreachable server, yields null, and so does a 2xx answer
  // without "user"; other exception types still propagate.
  try {
    Json answer = _request("/api/auth/me");
    if (answer.is_object() && answer.contains("user")) return answer["user"];
  } catch (const TaldrinError&) {
  }
  return nullptr;
}

std::set<std::string> Taldrin::ignored() {
  Json answer = _request("/api/ignored");
  if (!answer.is_array()) throw TaldrinError(MSG_UNEXPECTED);
  std::set<std::string> norms;
  // A non-object entry or a non-string norm fails the whole call. A missing or null norm is
  // skipped, empty strings are dropped, and duplicates collapse in the set.
  for (const auto& item : answer) {
    if (!item.is_object()) throw TaldrinError(MSG_UNEXPECTED);
    if (!item.contains("norm") || item["norm"].is_null()) continue;
    if (!item["norm"].is_string()) throw TaldrinError(MSG_UNEXPECTED);
    std::string norm = item["norm"].get<std::string>();
    if (!norm.empty()) norms.insert(norm);
  }
  return norms;
}

ServerLibrary Taldrin::library() {
  Json answer = _request("/api/me/library");
  if (!answer.is_object()) throw TaldrinError(MSG_UNEXPECTED);
  ServerLibrary result;
  // player_id is read before the games, so a bad id fails the call even when the games are valid.
  result.player_id = player_id_of(answer);
  // A missing or null "games" returns the id with an empty set.
  if (!answer.contains("games") || answer["games"].is_null()) return result;
  if (!answer["games"].is_array()) throw TaldrinError(MSG_UNEXPECTED);
  for (const auto& game : answer["games"]) {
    if (!game.is_object() || !game.contains("norm") || !game["norm"].is_string())
      throw TaldrinError(MSG_UNEXPECTED);
    result.games.insert(game["norm"].get<std::string>());
  }
  return result;
}

Json Taldrin::send(std::int64_t player_id, const Json& sessions) {
  // Only the POST's own success counts as delivered: a redirect would be
  // asked again as a GET, and its answer says nothing about the records.
  HttpResponse response = _send(player_path(player_id, "/sessions"), json_line(sessions),
                                {{"Content-Type", JSON_TYPE}}, "POST", false);
  // The answer is checked here because _send was called with follow false and returns redirect
  // answers unchanged.
  if (is_redirect_status(response.status))
    throw TaldrinError(MSG_DELIVERY_REDIRECTED_BEFORE + std::to_string(response.status) +
                       MSG_DELIVERY_REDIRECTED_AFTER);
  return answer_of(response);
}

Json Taldrin::report_installed(std::int64_t player_id, const Json& games) {
  return _json_request(player_path(player_id, "/installed"), "PUT", games);
}

Json Taldrin::presence(std::int64_t player_id, const Json& playing) {
  return _json_request(player_path(player_id, "/presence"), "POST", Json{{"playing", playing}});
}

Json Taldrin::upload_epic(std::int64_t player_id, const std::vector<std::string>& titles,
                          bool exact) {
  // A new boundary is made for each upload and used both in the body and in the Content-Type
  // header.
  std::string boundary = make_boundary();
  std::string path = player_path(player_id, exact ? "/epic?exact=1" : "/epic?exact=0");
  return _request(path, epic_upload_body(boundary, titles),
                  {{"Content-Type", "multipart/form-data; boundary=" + boundary}}, "POST");
}

}  // namespace taldrin
