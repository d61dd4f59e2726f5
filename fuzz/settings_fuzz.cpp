// The program's own small files as a crash or a person may have left them:
// the settings file config.json (reading never fails, and a save afterwards
// always leaves a readable object holding the saved key), the Epic settings
// epic.json and the Epic token file.
#include <cstdint>

#include "common/errors.h"
#include "epic/epic_settings.h"
#include "epic/epic_token.h"
#include "profile/profile_dir.h"
#include "profile/settings.h"
#include "support/fake_http.h"
#include "support/fuzz_env.h"

using namespace taldrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::as_text(data, size);
  fuzz::fuzz_home();
  fuzz::write_bytes(profile().config_file, bytes);
  Json before = load_config();
  if (!before.is_object()) __builtin_trap();
  save_config({{"server", "https://taldrin.example.org"}, {"skipped", nullptr}});
  Json after = load_config();
  if (!after.is_object() || after.value("server", "") != "https://taldrin.example.org") __builtin_trap();

  static const auto epic_file = fuzz::fresh_folder("program") / EPIC_SETTINGS_FILE;
  fuzz::write_bytes(epic_file, bytes);
  read_epic_settings(epic_file);

  fuzz::write_bytes(profile().epic_token_file, bytes);
  epic_account();
  fuzz::serve_answers("!");  // a renewal, if one is tried, finds Epic unreachable
  try {
    _epic_access_token();
  } catch (const EpicError&) {
  }
  return 0;
}
