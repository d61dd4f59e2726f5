// The Taldrin server's answers (status, headers with cookies and redirects,
// body) to every request of the server client, in the order the tracker
// makes them. Nothing but a TaldrinError may come out; the session cookie
// file a sign-in wrote must load again.
#include <cstdint>
#include <filesystem>

#include "common/errors.h"
#include "profile/profile_dir.h"
#include "server/taldrin.h"
#include "support/fake_http.h"
#include "support/fuzz_env.h"

using namespace taldrin;

namespace {

template <typename Call>
void attempt(Call call) {
  try {
    call();
  } catch (const TaldrinError& e) {
    if (std::string(e.what()).empty()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::fuzz_home();
  std::error_code ec;
  std::filesystem::remove(profile().session_file, ec);
  fuzz::serve_answers(fuzz::as_text(data, size));

  Taldrin client("http://127.0.0.1:9");
  attempt([&] { client.login("spieler", "geheim"); });
  attempt([&] { client.current_user(); });
  attempt([&] { client.ignored(); });
  attempt([&] { client.library(); });
  Json session = {{"title", "Hades"}, {"store", "steam"}, {"started_at", "2026-01-01T10:00:00"},
                  {"ended_at", "2026-01-01T11:00:00"}, {"seconds", 3600}};
  attempt([&] { client.send(7, Json::array({session})); });
  attempt([&] { client.presence(7, Json::array()); });
  attempt([&] { client.report_installed(7, Json::array()); });
  attempt([&] { client.upload_epic(7, {"Hades"}, true); });

  Taldrin restarted("http://127.0.0.1:9");  // loads the session file the sign-in wrote
  restarted.jar.header_for(*parse_url("http://127.0.0.1:9/api/auth/me"));
  return 0;
}
