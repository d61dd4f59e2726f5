/*
 * Single-instance handling: a lock file in the profile directory decides whether this process may
 * run. The running tracker records its control server's address, its process number and its key in
 * the instance file. A later start that finds the lock taken reads that record back and POSTs
 * "/show" to wake the running tracker.
 */
#include "app/single_instance.h"

#include "common/json_form.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/instance_lock.h"
#include "profile/profile_dir.h"
#include "window/control_key.h"

namespace taldrin {
namespace {

// Caps the wait for the running tracker's answer, so a hung instance cannot stall a second start
// indefinitely.
constexpr auto WAKE_LIMIT = std::chrono::seconds(5);
constexpr const char* POSIX_LOCK_NAME = "tracker.lock";
constexpr const char* LOOPBACK = "127.0.0.1";

}  // namespace

bool single_instance() {
  try {
    // Any exception here returns true, so a lock that cannot be checked never blocks a start.
    return claim_instance_lock(profile().dir / POSIX_LOCK_NAME);
  } catch (...) {
    return true;
  }
}

void note_running(const std::string& url, const std::string& key) {
  const Json record = {{"url", url}, {"pid", current_process_id()}, {"key", key}};
  // The record holds the control key, which is why the file is written for the owner only.
  replace_file(profile().lock_file, json_line(record), /*owner_only=*/true);
}

bool wake_running() {
  try {
    const auto text = read_file(profile().lock_file);
    if (!text) return false;
    const auto record = json_parse(*text);
    if (!record || !record->is_object()) return false;
    const auto url = record->find("url");
    if (url == record->end() || !url->is_string()) return false;
    const auto key = record->find("key");
    std::string address = url->get<std::string>();
    // The control server only ever listens on the loopback address; a file
    // naming another host was not written by a tracker.
    if (http_host_of(address) != LOOPBACK) return false;
    while (!address.empty() && address.back() == '/') address.pop_back();
    HttpRequest request;
    request.method = "POST";
    request.url = address + "/show";
    // A record with no string key still gets a request, just without the key header.
    if (key != record->end() && key->is_string()) request.headers = {{CONTROL_KEY_HEADER, key->get<std::string>()}};
    request.body = std::string();
    request.wait_limit = WAKE_LIMIT;
    const HttpResponse answer = http_send(request);
    // Only a 2xx answer counts; a 500 from the running tracker yields false.
    return answer.status >= 200 && answer.status < 300;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace taldrin
