#include "server/answer_errors.h"

#include "common/json_form.h"

namespace taldrin {
namespace {

// Validation errors come as a list of objects with "msg"; they are joined.
std::string messages_of_list(const Json& list) {
  std::string joined;
  for (const auto& item : list) {
    if (!item.is_object() || !item.contains("msg") || !item["msg"].is_string()) return "";
    if (!joined.empty()) joined += "; ";
    joined += item["msg"].get<std::string>();
  }
  return joined;
}

// The detail as text; "" when it is absent, null or empty.
std::string detail_text(const Json& detail) {
  if (detail.is_null()) return "";
  if (detail.is_string()) return detail.get<std::string>();
  if ((detail.is_array() || detail.is_object()) && detail.empty()) return "";
  if (detail.is_array()) {
    std::string joined = messages_of_list(detail);
    if (!joined.empty()) return joined;
  }
  return json_line(detail);
}

}  // namespace

std::string error_message_for(int status, const std::string& body) {
  auto parsed = json_parse(body);
  if (parsed && parsed->is_object() && parsed->contains("detail")) {
    std::string text = detail_text((*parsed)["detail"]);
    if (!text.empty()) return text;
  }
  return "HTTP " + std::to_string(status);
}

}  // namespace taldrin
