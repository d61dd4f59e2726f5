// The bytes a client sends to the control server, through the server's own
// parser, refusals and routes (answer_request_bytes), on a tracker that knows
// no server yet in a fresh profile. Every server request fails as a lost
// connection, so sign-ins and Epic codes fail; the window and the Epic
// sign-in are link-time stand-ins (support/no_processes.h). The server's key
// is a fixed one that the corpus carries. An answer must be
// one whole HTTP answer with a status the server gives; a request refused
// or left unanswered must have changed nothing and opened no window.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include <boost/beast/http.hpp>

#include "common/update_state.h"
#include "profile/log.h"
#include "profile/profile_dir.h"
#include "support/fake_http.h"
#include "support/fuzz_env.h"
#include "support/no_processes.h"
#include "tracker/tracker.h"
#include "ui/control_request.h"

using namespace taldrin;
namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t PORT = 4711;
// The key the corpus's requests carry (the dictionary has its header line).
constexpr const char* FUZZ_KEY = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::set<unsigned> STATUSES = {200, 400, 403, 404, 413, 501};
constexpr std::uint64_t LARGEST_ANSWER = 8 * 1024 * 1024;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

fs::path autostart_folder() { return fuzz::fuzz_home() / "autostart"; }

// What the routes may leave behind, removed before each request.
void fresh_profile() {
  std::error_code ec;
  for (const fs::path& file : {profile().config_file, profile().session_file, profile().queue_file,
                               profile().epic_token_file})
    fs::remove(file, ec);
  fs::remove_all(profile().log_dir, ec);
  fs::remove_all(autostart_folder(), ec);
  fuzz::reset_windows_opened();
}

bool profile_untouched() {
  std::error_code ec;
  return !fs::exists(profile().config_file, ec) && !fs::exists(profile().session_file, ec) &&
         !fs::exists(profile().epic_token_file, ec) && !fs::exists(autostart_folder(), ec) &&
         read_log().empty() && fuzz::windows_opened() == 0;
}

TrackerSeams quiet_seams() {
  TrackerSeams seams;
  seams.inventory = [] { return GameInventory(); };
  seams.processes = [] { return std::vector<std::string>(); };
  return seams;
}

void check_answer(const std::string& bytes) {
  namespace http = boost::beast::http;
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  parser.body_limit(LARGEST_ANSWER);
  boost::beast::error_code ec;
  const size_t used = parser.put(boost::asio::buffer(bytes), ec);
  check(!ec && parser.is_done() && used == bytes.size());
  const auto& answer = parser.get();
  check(STATUSES.count(answer.result_int()) == 1);
  check(!answer.keep_alive());
  const std::string type(answer[http::field::content_type]);
  if (type == JSON_TYPE) {
    const auto body = json_parse(answer.body());
    check(body && body->is_object());
    if (answer.result_int() != 200) check(body->contains("error"));
  } else {
    check(type == HTML_TYPE && answer.result_int() == 200);
  }
  if (fuzz::windows_opened() > 0) check(answer.result_int() == 200);
  if (answer.result_int() == 403 || answer.result_int() == 413) check(profile_untouched());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::fuzz_home();
  fresh_profile();
  fuzz::serve_answers("!");
  auto tracker = Tracker::unconfigured(quiet_seams());
  ControlGate gate{PORT, FUZZ_KEY};
  const auto answer = answer_request_bytes(fuzz::as_text(data, size), *tracker, gate);
  if (answer) check_answer(*answer);
  else check(profile_untouched());
  // No route may make an update offer: that would start the update worker.
  check(update_status().offer.is_null());
  return 0;
}
