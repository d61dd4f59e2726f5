// The control routes under /_control/ through which tests and scripts steer a
// running taldrin-server program; they are not recorded as requests.
#include <cctype>

#include "answer_faults.h"
#include "server_state.h"

namespace taldrin {
namespace {

// Turns the headers into a JSON object keyed by name, so a header name that occurs twice keeps
// only its last value.
Json request_json(const RecordedRequest& r) {
  Json headers = Json::object();
  for (const auto& [name, value] : r.headers) headers[name] = value;
  return {{"method", r.method}, {"target", r.target}, {"path", r.path},
          {"query", r.query},   {"headers", headers},  {"body", r.body}};
}

// The value of one query parameter ("" when absent).
std::string query_value(const std::string& query, const std::string& name) {
  // The loop runs while start <= size, so an empty query or a trailing '&' still examines one
  // empty item. Matching "name=" avoids prefix hits: in "pathx=1&path=/a", the name path gives
  // "/a". The first match wins and no percent decoding is done.
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    std::string item = query.substr(start, end == std::string::npos ? end : end - start);
    if (item.starts_with(name + "=")) return item.substr(name.size() + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// Anything but an integer gives nullopt, null and a missing player_id included, which means a user
// without a player.
std::optional<std::int64_t> optional_id(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

// handle() sends requests here before recording them, so control requests never appear in the
// request list and bypass forced answers, delays and cookies.
ServerAnswer TaldrinServerState::control(const RecordedRequest& request) {
  const std::string route = request.path.substr(std::string("/_control").size());
  if (route == "/requests" && request.method == "GET") {
    Json list = Json::array();
    for (const auto& r : requests()) list.push_back(request_json(r));
    return json_answer(200, list);
  }
  if (route == "/requests" && request.method == "DELETE") {
    clear_requests();
    return json_answer(200, {{"ok", true}});
  }
  if (route.starts_with("/players/") && request.method == "GET")
    return json_answer(200, player_data(std::stoll("0" + route.substr(9))));
  if (route == "/static" && request.method == "POST") {
    std::string type = request.header("Content-Type");
    set_static_file(query_value(request.query, "path"), request.body,
                    type.empty() ? "application/octet-stream" : type);
    return json_answer(200, {{"ok", true}});
  }
  // Every remaining route is POST with a JSON body; any other method gets 404 before the body is
  // parsed.
  if (request.method != "POST") return detail_answer(404, "Nicht gefunden.");
  auto parsed = json_parse(request.body);
  if (!parsed) return detail_answer(400, "Ungültiges JSON.");
  const Json& b = *parsed;
  // at() on a missing key, or a get on the wrong type, throws Json::exception, which becomes a 400
  // naming the problem. "times" defaults to -1, an unlimited rule.
  try {
    if (route == "/reset") reset(b.value("demo", false));
    else if (route == "/users") add_user(b.at("username"), b.at("password"), optional_id(b.value("player_id", Json())));
    else if (route == "/players") add_player(b.at("id"), b.value("name", ""), b.value("titles", std::vector<std::string>{}));
    else if (route == "/library") {
      std::vector<ServerGame> games;
      for (const auto& g : b.at("games")) games.push_back({g.value("title", ""), g.value("norm", "")});
      set_library(b.at("id"), games);
    } else if (route == "/ignored") set_ignored(b);
    else if (route == "/manifest") set_manifest(b);
    else if (route == "/force") force(b.at("path"), b.at("status"), b.value("body", ""), b.value("content_type", "application/json"), b.value("times", -1));
    else if (route == "/delay") delay(b.at("path"), std::chrono::milliseconds(b.at("ms").get<int>()));
    else if (route == "/redirect") redirect(b.at("path"), b.at("status"), b.at("location"), b.value("times", -1));
    else if (route == "/cookie") add_cookie(b.at("set_cookie"));
    else if (route == "/break") break_answers(b.at("path"), answer_fault_named(b.at("fault")), b.value("times", -1));
    else if (route == "/expire") expire_sessions();
    else return detail_answer(404, "Nicht gefunden.");
  } catch (const Json::exception& e) {
    return detail_answer(400, std::string("Ungültige Steuerdaten: ") + e.what());
  }
  return json_answer(200, {{"ok", true}});
}

}  // namespace taldrin
