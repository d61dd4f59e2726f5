/*
 * Finds and applies an update. check_update asks _fetch_update_info for an offer and passes a
 * non-null one to _apply_update. The fetch reads the manifest only for a setup that can update and
 * an address is_safe_update_source accepts, then has make_offer weigh it against VERSION. The
 * apply downloads the file into memory, compares its SHA-256, swaps it in and stores the pending
 * notice. Failures are logged and end in null or nullopt.
 */
#include "update/self_update.h"

#include <atomic>
#include <stdexcept>

#include "common/text.h"
#include "common/version.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "profile/log.h"
#include "profile/settings.h"
#include "server/answer_errors.h"
#include "update/update_manifest.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

#ifdef _WIN32
constexpr bool WINDOWS_BUILD = true;
#else
constexpr bool WINDOWS_BUILD = false;
#endif
constexpr std::size_t DIGEST_SHOWN = 12;
constexpr const char* MSG_NOT_JSON = "Unerwartete Antwort vom Server.";
constexpr const char* MSG_NOT_WINDOWS = "Nur die Windows-Fassung aktualisiert sich selbst.";

// One GET without cookies or headers of our own; the body of a 2xx answer.
std::string get_body(const std::string& url, std::chrono::milliseconds wait) {
  HttpRequest request;
  request.url = url;
  request.wait_limit = wait;
  HttpResponse response = http_send(request);
  // Any status outside 200–299 becomes an exception carrying error_message_for's text, such as
  // "HTTP 404".
  if (response.status < 200 || response.status >= 300)
    throw std::runtime_error(error_message_for(response.status, response.body));
  return std::move(response.body);
}

std::string text_of(const Json& info, const char* key) {
  auto it = info.find(key);
  // A missing key or a non-string value gives "", so a numeric "version" reads as empty.
  return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Why a plain-http server is never asked is logged once per process, not at
// every look of the update watcher.
void log_unsafe_source_once(const std::string& server) {
  static std::atomic<bool> logged{false};
  // exchange returns the previous value, so only the first call in the process logs, whichever
  // thread makes it.
  if (logged.exchange(true)) return;
  log("keine Update-Prüfung: " + server + " ist unverschlüsselt (http://) — Updates nur über https");
}

// The first `count` characters (not bytes) of a text, for the log line.
std::string first_chars(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  // decode_utf8_one moves i past one whole character; a text shorter than count is returned whole.
  for (std::size_t n = 0; n < count && i < text.size(); ++n) decode_utf8_one(text, i);
  return text.substr(0, i);
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

UpdateSetup this_program_update_setup() {
  UpdateSetup setup;
  setup.can_update = FROZEN && WINDOWS_BUILD;
  setup.exe = current_executable();
  return setup;
}

void cleanup_old_build() {
  try {
    // Also catches whatever finding the executable's path throws, so a failed cleanup never stops
    // the start.
    remove_quietly(swap_files_for(current_executable()).old_exe);
  } catch (...) {
    // Tried again at the next start.
  }
}

Json _fetch_update_info(const std::string& server, const UpdateSetup& setup) {
  // Checked before any address is built, so such a run sends no request and writes no log line.
  if (!setup.can_update) return nullptr;
  const std::string url = server_url(server, MANIFEST_PATH);
  if (!is_safe_update_source(url)) {
    log_unsafe_source_once(server);
    return nullptr;
  }
  Json manifest;
  try {
    auto parsed = json_parse(get_body(url, setup.manifest_wait));
    // A body that does not parse, such as an HTML page, takes the same logged path as a network
    // failure.
    if (!parsed) throw std::runtime_error(MSG_NOT_JSON);
    manifest = std::move(*parsed);
  } catch (const std::exception& e) {
    log(std::string("Update-Prüfung nicht möglich: ") + e.what());
    return nullptr;
  }
  // make_offer gives null when the manifest's version is not newer, for example 1.9.0 against an
  // installed 1.9.0.
  return make_offer(manifest, VERSION);
}

std::optional<std::string> _apply_update(const std::string& server, const Json& info, const UpdateSetup& setup) {
  const std::string url = server_url(server, text_of(info, "file"));
  if (!setup.can_update || !is_safe_update_source(url)) {
    log(std::string("Update fehlgeschlagen: ") +
        (setup.can_update ? "Updates nur über https, nicht über " + server : MSG_NOT_WINDOWS));
    return std::nullopt;
  }
  log("lade Fassung " + text_of(info, "version") + " herunter (installiert: " + std::string(VERSION) + ")");
  const SwapFiles files = swap_files_for(setup.exe);
  try {
    const std::string body = get_body(url, setup.download_wait);
    const std::string expected = text_of(info, "sha256");
    const std::string actual = sha256_hex(body);
    // The comparison is exact, so an upper-case digest is refused. It runs before swap_in, so a
    // refused download writes no file.
    if (expected.empty() || expected != actual) {
      log("Prüfsumme passt nicht (erwartet " + first_chars(expected, DIGEST_SHOWN) + "…, erhalten " +
          first_chars(actual, DIGEST_SHOWN) + "…) — verworfen");
      return std::nullopt;
    }
    swap_in(files, body, setup.rename);
  } catch (const SwapError& e) {
    // Neither build holds the program's name, so the download is the only program left and stays
    // where it is.
    if (e.new_build_kept) {
      log(std::string("Update fehlgeschlagen: ") + e.what() + "; die neue Fassung liegt unter " +
          path_to_utf8(files.new_exe));
      return std::nullopt;
    }
    log(std::string("Update fehlgeschlagen: ") + e.what());
    remove_quietly(files.new_exe);
    return std::nullopt;
  } catch (const std::exception& e) {
    log(std::string("Update fehlgeschlagen: ") + e.what());
    remove_quietly(files.new_exe);
    return std::nullopt;
  }
  // A missing or non-array "notes" is stored as an empty list.
  const Json notes = info.contains("notes") && info["notes"].is_array() ? info["notes"] : Json::array();
  // Saved only after a successful swap; restart_into empties it again if the new build cannot
  // start.
  save_config({{"pending_notice", Json{{"version", text_of(info, "version")}, {"notes", notes}, {"from", VERSION}}}});
  log("auf " + text_of(info, "version") + " aktualisiert — starte neu");
  return path_to_utf8(files.exe);
}

// A development run (and the Linux build) asks nothing and logs nothing.
Json fetch_update_info(const std::string& server) {
  return _fetch_update_info(server, this_program_update_setup());
}

std::optional<std::string> apply_update(const std::string& server, const Json& info) {
  return _apply_update(server, info, this_program_update_setup());
}

std::optional<std::string> check_update(const std::string& server) {
  const Json offer = fetch_update_info(server);
  if (offer.is_null()) return std::nullopt;
  return apply_update(server, offer);
}

}  // namespace taldrin
