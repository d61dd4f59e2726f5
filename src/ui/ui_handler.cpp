/*
 * Routes a request that already passed the guard to its action by method and target prefix, and
 * turns each result into a UiAnswer, mostly JSON. GETs read tracker or log state and otherwise
 * return the page itself; POSTs change settings, trade a ticket for the key, or start sign-in
 * work. Routes that take a body parse it through body_object and text_member and turn thrown
 * errors into 400 answers carrying the message.
 */
#include "ui/ui_handler.h"

#include "common/errors.h"
#include "common/text.h"
#include "epic/epic_login.h"
#include "epic/epic_token.h"
#include "profile/autostart.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "tracker/epic_refresh.h"
#include "tracker/tracker.h"
#include "ui/control_gate.h"
#include "ui/control_page.h"
#include "update/update_offer.h"
#include "window/control_key.h"
#include "window/window.h"

namespace taldrin {
namespace {

constexpr const char* UNEXPECTED = "Unerwarteter Fehler: ";

bool starts_with(const std::string& target, const char* prefix) { return target.rfind(prefix, 0) == 0; }

Json ok() { return Json{{"ok", true}}; }

// The request body as an object: an empty body counts as "{}"; anything that
// is not a JSON object throws with the reason.
Json body_object(const std::string& body) {
  // An empty body becomes an empty object, so routes then see every field as the empty string.
  if (body.empty()) return Json::object();
  std::optional<Json> parsed = json_parse(body);
  if (!parsed) {
    try {
      // This second parse only supplies the parser's error text; if it succeeds where json_parse
      // failed, the fixed byte-order-mark message is thrown instead.
      [[maybe_unused]] const Json reparsed = Json::parse(body);
    } catch (const std::exception& e) {
      throw std::runtime_error(e.what());
    }
    throw std::runtime_error("Byte-Order-Mark vor dem JSON-Text");
  }
  if (!parsed->is_object()) throw std::runtime_error("Der Inhalt ist kein JSON-Objekt.");
  return *parsed;
}

// The text under `key`; the empty string when absent.
std::string text_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return "";
  if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" ist kein Text.");
  return it->get<std::string>();
}

UiAnswer error_answer(const std::string& message) { return json_answer(Json{{"error", message}}, 400); }

}  // namespace

UiAnswer json_answer(const Json& obj, unsigned status) { return {status, JSON_TYPE, json_line(obj)}; }

UiAnswer UIHandler::handle(const std::string& method, const std::string& target, const std::string& body,
                           const std::string& ticket) {
  if (method == "GET") return do_GET(target);
  if (method == "POST") return do_POST(target, body, ticket);
  return json_answer(Json{{"error", "Methode nicht unterstützt"}}, 501);
}

UiAnswer UIHandler::do_GET(const std::string& target) {
  // Matching is by prefix, so any other target, unknown paths included, gets the page with 200
  // rather than 404.
  if (starts_with(target, "/logs"))
    return json_answer(Json{{"dir", path_to_utf8(profile().log_dir)}, {"lines", read_log()}});
  if (starts_with(target, "/state")) return json_answer(tracker_.snapshot());
  if (starts_with(target, "/history")) return json_answer(tracker_.history());
  return {200, HTML_TYPE, std::string(control_page())};
}

UiAnswer UIHandler::do_POST(const std::string& target, const std::string& body, const std::string& ticket) {
  const std::string own = "http://127.0.0.1:" + std::to_string(gate_.port());
  // A browser whose command line shows the address gets a ticket, which its
  // page trades for the key once.
  if (starts_with(target, TICKET_ROUTE)) return json_answer(Json{{"ticket", gate_.issue_ticket()}});
  if (starts_with(target, KEY_ROUTE)) {
    if (!gate_.redeem_ticket(ticket)) return json_answer(Json{{"error", "Zugriff verweigert"}}, 403);
    return json_answer(Json{{"key", gate_.key()}});
  }
  if (starts_with(target, "/update")) return json_answer(start_update(tracker_));
  if (starts_with(target, "/notice-seen")) {
    save_config({{"pending_notice", ""}});
    return json_answer(ok());
  }
  if (starts_with(target, "/show")) {
    open_window(own + "/");
    return json_answer(ok());
  }
  if (starts_with(target, "/autostart")) {
    // Toggles, then reads the setting back, so the answer reports the state that actually took
    // effect.
    set_autostart(!autostart_enabled());
    return json_answer(Json{{"ok", true}, {"enabled", autostart_enabled()}});
  }
  if (starts_with(target, "/logs-clear")) {
    clear_log();
    return json_answer(ok());
  }
  if (starts_with(target, "/logout")) {
    tracker_.sign_out();
    return json_answer(ok());
  }
  // Prefix order matters: "/epic-disconnect" and "/epic-login" are checked before "/epic", which
  // would match them as well.
  if (starts_with(target, "/epic-disconnect")) {
    epic_disconnect();
    tracker_.with_state([](TrackerState& s) {
      s.epic_error.clear();
      s.epic_exact.reset();
    });
    return json_answer(ok());
  }
  if (starts_with(target, "/epic-login")) {
    start_epic_login(own);
    return json_answer(ok());
  }
  if (starts_with(target, "/epic")) return epic(body);
  if (starts_with(target, "/login")) return login(body);
  return json_answer(Json{{"error", "Unbekannte Adresse"}}, 404);
}

UiAnswer UIHandler::epic(const std::string& body) {
  try {
    const std::string account = epic_connect(text_member(body_object(body), "code"));
    // The library upload takes a while; the page learns its outcome by polling.
    tracker_.start_background([&tracker = tracker_] { sync_epic(tracker); });
    return json_answer(Json{{"ok", true}, {"account", account}});
  } catch (const EpicError& e) {
    return error_answer(e.what());
  } catch (const std::exception& e) {
    // Errors other than EpicError, body parsing errors included, get the UNEXPECTED prefix.
    return error_answer(UNEXPECTED + std::string(e.what()));
  }
}

UiAnswer UIHandler::login(const std::string& body) {
  try {
    const Json fields = body_object(body);
    // Missing fields reach sign_in as empty strings; only fields that are not text are rejected
    // here.
    tracker_.sign_in(text_member(fields, "server"), text_member(fields, "username"),
                     text_member(fields, "password"));
    return json_answer(ok());
  } catch (const TaldrinError& e) {
    // TaldrinError messages pass through unchanged; anything else, such as a malformed body, is
    // prefixed.
    return error_answer(e.what());
  } catch (const std::exception& e) {
    return error_answer(UNEXPECTED + std::string(e.what()));
  }
}

}  // namespace taldrin
