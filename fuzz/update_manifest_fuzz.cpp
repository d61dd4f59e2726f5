// The update manifest (/static/tracker.json) as a server answers it, read the
// way the update check reads it, and the version order behind the offer.
// Input: the server address the player typed, a line break, the running
// version, a line break, then the scripted answer (support/fake_http.h); an
// answer that is bare JSON is also read as the manifest for that version.
// An offer must name a newer version, a path on the same server and at most
// twelve texts; the order must be strict; and an address passed as a safe
// source must be https or reach this machine as libcurl reads the address.
#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/version.h"
#include "platform/http.h"
#include "profile/profile_dir.h"
#include "server/taldrin.h"
#include "support/fake_http.h"
#include "support/fuzz_env.h"
#include "update/self_update.h"
#include "update/update_manifest.h"
#include "update/version_order.h"

using namespace taldrin;

namespace {

constexpr int CLEANUP_EVERY = 500;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// Takes the text up to the next line break off the front of `rest`.
std::string_view take_line(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

void check_order(std::string_view a, std::string_view b) {
  check(!is_newer_version(a, a));
  check(!(is_newer_version(a, b) && is_newer_version(b, a)));
  // Equal number sequences are the same version, whatever letters lie around them.
  if (_version_tuple(a) == _version_tuple(b)) check(!is_newer_version(a, b));
}

bool is_loopback_name(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  if (!host.starts_with("127.")) return false;
  return host.find_first_not_of("0123456789.") == std::string::npos;
}

// The scheme and host a transport would use for `url`, as libcurl reads it.
bool curl_reaches_this_machine_or_https(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return true;  // never sent
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(handle.get(), CURLUPART_HOST, &host, 0);
  const bool fine = (scheme && std::string_view(scheme) == "https") || (host && is_loopback_name(host));
  curl_free(scheme);
  curl_free(host);
  return fine;
}

void check_source(const std::string& url) {
  if (is_safe_update_source(url)) check(curl_reaches_this_machine_or_https(url));
}

void check_offer(const Json& offer, const std::string& server, std::string_view current) {
  if (offer.is_null()) return;
  check(offer.is_object() && offer.size() == 5);
  const Json& version = offer["version"];
  const Json& file = offer["file"];
  check(version.is_string() && !version.get<std::string>().empty());
  check(file.is_string() && file.get<std::string>().starts_with('/'));
  check(offer["sha256"].is_string() && offer["current"] == current);
  const Json& notes = offer["notes"];
  check(notes.is_array() && notes.size() <= MAX_OFFER_NOTES);
  for (const Json& note : notes) check(note.is_string());
  check(is_newer_version(version.get<std::string>(), current));
  check_order(version.get<std::string>(), current);
  // The file comes from the server the manifest came from.
  const std::string download = server_url(server, file.get<std::string>());
  check(http_host_of(download) == http_host_of(server_url(server, MANIFEST_PATH)));
  check_source(download);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int runs = 0;
  fuzz::fuzz_home();
  if (++runs % CLEANUP_EVERY == 0) {
    std::error_code ec;
    std::filesystem::remove_all(profile().log_dir, ec);
  }
  std::string_view rest = fuzz::as_text(data, size);
  const std::string typed(take_line(rest));
  const std::string_view current = take_line(rest);
  check_order(current, rest);
  check_order(current, VERSION);

  std::string server;
  try {
    server = Taldrin::_normalize(typed);
  } catch (const TaldrinError&) {
    return 0;
  }
  check_source(server_url(server, MANIFEST_PATH));

  if (auto manifest = json_parse(std::string(rest))) check_offer(make_offer(*manifest, current), server, current);

  UpdateSetup setup;
  setup.can_update = true;
  setup.exe = fuzz::fuzz_home() / "TaldrinTracker.exe";
  fuzz::serve_answers(rest);
  check_offer(_fetch_update_info(server, setup), server, VERSION);
  return 0;
}
