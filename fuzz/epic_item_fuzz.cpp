// An Epic launcher item manifest (Manifests/*.item, JSON), read both by the
// installed-game inventory and by the estimated Epic library.
#include <cstdint>

#include "discovery/installed_games.h"
#include "epic/epic_estimate.h"
#include "support/fuzz_env.h"

using namespace taldrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto epic_data = fuzz::fresh_folder("epic");
  static const auto manifests = [] {
    auto folder = epic_data / "Manifests";
    std::filesystem::create_directories(folder);
    return folder;
  }();
  fuzz::write_bytes(manifests / "0123456789ABCDEF.item", fuzz::as_text(data, size));
  _installed_games_from(std::nullopt, epic_data, {});
  _epic_library_from(epic_data);
  return 0;
}
