/*
 * Sends the two kinds of Epic request, a form POST to the token endpoint with client credentials
 * and a GET with a bearer token, and turns each failure into an EpicError. Both go through `send`,
 * which follows redirects with the shared redirect helper and maps transport, address and redirect
 * errors to German messages; checking the status and parsing the body happen afterwards in the
 * caller. Settings are fetched on each request, so settings replaced with use_epic_settings apply
 * to the next call.
 */
#include "epic/epic_request.h"

#include <stdexcept>

#include "epic/epic_settings.h"
#include "epic/epic_text.h"
#include "platform/http.h"
#include "server/redirects.h"

namespace taldrin {
namespace {

constexpr const char* FORM_TYPE = "application/x-www-form-urlencoded";
constexpr const char* MSG_NO_CLIENT =
    "Die Epic-Verknüpfung ist in dieser Installation nicht eingerichtet "
    "(Client-Kennung und Client-Geheimnis fehlen in epic.json).";
constexpr const char* MSG_UNREACHABLE = "Epic nicht erreichbar: ";
constexpr const char* MSG_HTTP_STATUS = "Epic antwortete mit HTTP ";
constexpr const char* MSG_UNEXPECTED = "Unerwartete Antwort von Epic.";
constexpr const char* MSG_BAD_REDIRECT = "Epic leitet auf eine ungültige Adresse um: ";
constexpr const char* MSG_TOO_MANY_REDIRECTS = "Epic leitet zu oft um.";

// Only 200–299 passes; any other status that `send` returns counts as failure.
bool success(int status) { return status >= 200 && status < 300; }

// Joins fields with '&' in payload order, form-encoding name and value:
// {"grant_type","authorization_code"}, {"code","a b"} gives
// "grant_type=authorization_code&code=a+b". An empty payload gives an empty body.
std::string form_body(const EpicForm& payload) {
  std::string body;
  for (const auto& [name, value] : payload) {
    if (!body.empty()) body += '&';
    body += form_encode(name) + "=" + form_encode(value);
  }
  return body;
}

// Sends `request`, following redirects by the same rules as the server client.
HttpResponse send(const HttpRequest& request) {
  try {
    auto url = parse_url(request.url);
    if (!url) return http_send(request);  // names what is wrong with the address
    // The callback rebuilds each hop from the original request, so fields such as wait_limit carry
    // over to every hop.
    HttpHop hop{*url, request.method, request.headers, request.body};
    return send_following_redirects(std::move(hop), [&](const HttpHop& h) {
      HttpRequest next = request;
      next.url = h.url.text();
      next.method = h.method;
      next.headers = h.headers;
      next.body = h.body;
      return http_send(next);
    });
  } catch (const HttpTransportError& e) {
    throw EpicError(MSG_UNREACHABLE + std::string(e.what()));
  } catch (const std::invalid_argument& e) {
    throw EpicError(MSG_UNREACHABLE + std::string(e.what()));
  } catch (const RedirectError& e) {
    // Too many hops gets a fixed message; any other redirect error names the target it refused.
    if (e.kind == RedirectError::Kind::too_many) throw EpicError(MSG_TOO_MANY_REDIRECTS);
    throw EpicError(MSG_BAD_REDIRECT + e.target);
  }
}

// Epic's own "errorMessage" when the error answer carries a non-empty one.
std::string error_message(const HttpResponse& response) {
  // A body that is not JSON, or lacks a non-empty string "errorMessage", falls back to the status
  // text, e.g. status 503 gives "Epic antwortete mit HTTP 503".
  auto body = json_parse(response.body);
  if (body && body->is_object()) {
    auto it = body->find("errorMessage");
    if (it != body->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  return MSG_HTTP_STATUS + std::to_string(response.status);
}

}  // namespace

// Without both client id and secret it throws before any network use. The id and secret are joined
// by ':' and base64-encoded for the basic header, and the answer must be a JSON object.
Json _epic_post_token(const EpicForm& payload) {
  EpicSettings settings = epic_settings();
  if (!settings.has_client()) throw EpicError(MSG_NO_CLIENT);
  HttpRequest request;
  request.method = "POST";
  request.url = epic_oauth_url();
  request.headers = {
      {"Authorization", "basic " + base64_encode(settings.client_id + ":" + settings.client_secret)},
      {"Content-Type", FORM_TYPE}};
  request.body = form_body(payload);
  request.wait_limit = EPIC_TOKEN_TIMEOUT;
  HttpResponse response = send(request);
  if (!success(response.status)) throw EpicError(error_message(response));
  auto answer = json_parse(response.body);
  if (!answer || !answer->is_object()) throw EpicError(MSG_UNEXPECTED);
  return *answer;
}

// Unlike the token request, an error status reports only the status, and any JSON that parses,
// array or object, is returned.
Json _epic_get(const std::string& url, const std::string& token) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Authorization", "bearer " + token}};
  request.wait_limit = EPIC_READ_TIMEOUT;
  HttpResponse response = send(request);
  if (!success(response.status)) throw EpicError(MSG_HTTP_STATUS + std::to_string(response.status));
  auto answer = json_parse(response.body);
  if (!answer) throw EpicError(MSG_UNEXPECTED);
  return *answer;
}

}  // namespace taldrin
