// Epic's answers: the token exchange, the stored token file written from it,
// its renewal, the owned items and the catalogue chunks. Nothing but an
// EpicError may come out.
#include <cstdint>
#include <filesystem>

#include "common/errors.h"
#include "epic/epic_exact.h"
#include "epic/epic_settings.h"
#include "epic/epic_token.h"
#include "profile/profile_dir.h"
#include "support/fake_http.h"
#include "support/fuzz_env.h"

using namespace taldrin;

namespace {

template <typename Call>
void attempt(Call call) {
  try {
    call();
  } catch (const EpicError& e) {
    if (std::string(e.what()).empty()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    fuzz::fuzz_home();
    EpicSettings settings;
    settings.client_id = "fuzz-client";
    settings.client_secret = "fuzz-secret";
    settings.web_base = settings.account_base = settings.launcher_base = settings.catalog_base =
        "http://127.0.0.1:9";
    use_epic_settings(settings);
    return true;
  }();
  (void)configured;
  std::error_code ec;
  std::filesystem::remove(profile().epic_token_file, ec);
  fuzz::serve_answers(fuzz::as_text(data, size));

  attempt([] { epic_connect(std::string("\"code-123\"")); });
  epic_account();
  attempt([] { epic_library_exact(); });
  attempt([] { _epic_access_token(); });
  return 0;
}
