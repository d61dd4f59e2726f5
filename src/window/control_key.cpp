/*
 * Keeps the process-wide control key and, in a child, the tracker's process number, both behind
 * one mutex. The tracker sets the key with set_control_key, and control_child_env gives the
 * variables for a child; a child picks both values up once with take_inherited_control.
 * ticketed_address posts to the ticket route with the key header and appends any returned ticket
 * to the address fragment.
 */
#include "window/control_key.h"

#include <mutex>

#include "common/json_form.h"
#include "platform/env.h"
#include "platform/http.h"
#include "platform/instance_lock.h"
#include "platform/random.h"

namespace taldrin {
namespace {

constexpr auto TICKET_LIMIT = std::chrono::seconds(5);

// The process-wide key and the tracker's number in a child.
std::mutex g_key_lock;
std::string g_key;
std::optional<int> g_tracker_pid;

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string make_control_key() { return to_hex(secure_random_bytes(CONTROL_KEY_BYTES)); }

std::string control_key() {
  std::lock_guard lock(g_key_lock);
  return g_key;
}

void set_control_key(const std::string& key) {
  std::lock_guard lock(g_key_lock);
  g_key = key;
}

void take_inherited_control() {
  const std::string key = get_env(CONTROL_KEY_ENV).value_or("");
  std::optional<int> pid;
  if (auto text = get_env(TRACKER_PID_ENV)) {
    try {
      // std::stoi takes a leading number, so "123abc" gives 123; a value out of int range also
      // throws and leaves pid empty.
      pid = std::stoi(*text);
    } catch (const std::exception&) {
      // Not a number: no tracker to ask about.
    }
  }
  set_env(CONTROL_KEY_ENV, std::nullopt);
  set_env(TRACKER_PID_ENV, std::nullopt);
  std::lock_guard lock(g_key_lock);
  g_key = key;
  g_tracker_pid = pid;
}

std::optional<int> inherited_tracker_pid() {
  std::lock_guard lock(g_key_lock);
  return g_tracker_pid;
}

std::vector<std::pair<std::string, std::string>> control_child_env() {
  return {{CONTROL_KEY_ENV, control_key()}, {TRACKER_PID_ENV, std::to_string(current_process_id())}};
}

bool same_secret(std::string_view a, std::string_view b) {
  // The length of a key is no secret; its digits are.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Every byte pair is visited and its difference OR-ed in, with no early exit at the first
  // mismatch.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string keyed_address(const std::string& url, const std::string& key) { return url + "#key=" + key; }

std::string ticketed_address(const std::string& url) {
  try {
    HttpRequest request;
    request.method = "POST";
    request.url = without_trailing_slashes(url) + TICKET_ROUTE;
    request.headers = {{CONTROL_KEY_HEADER, control_key()}};
    request.body = std::string();
    request.wait_limit = TICKET_LIMIT;
    const HttpResponse answer = http_send(request);
    // Any other status, a body that isn't an object, a missing or non-string ticket, or any
    // exception gives the bare url.
    if (answer.status == 200) {
      const auto body = json_parse(answer.body);
      if (body && body->is_object() && body->contains("ticket") && (*body)["ticket"].is_string())
        return url + "#ticket=" + (*body)["ticket"].get<std::string>();
    }
  } catch (const std::exception&) {
    // No ticket: the page shows how to open it from the tracker.
  }
  return url;
}

}  // namespace taldrin
