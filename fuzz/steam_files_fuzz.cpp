// Steam's libraryfolders.vdf and appmanifest_*.acf: the KeyValues text
// readers on their own, then the whole inventory with the input written as
// both files of a Steam folder (lenient UTF-8 decoding included).
#include <cstdint>

#include "discovery/installed_games.h"
#include "discovery/launcher_files.h"
#include "discovery/steam_library.h"
#include "support/fuzz_env.h"

using namespace taldrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  _library_paths_in(text);
  is_valid_utf8(text);
  for (const char* key : {"name", "installdir", "path"})
    for (bool allow_empty : {true, false})
      if (auto found = find_quoted_value(text, key, allow_empty))
        if (found->end > text.size()) __builtin_trap();

  static const auto root = fuzz::fresh_folder("steam");
  static const auto steamapps = [] {
    auto folder = root / "steamapps";
    std::filesystem::create_directories(folder);
    return folder;
  }();
  fuzz::write_bytes(steamapps / "libraryfolders.vdf", text);
  fuzz::write_bytes(steamapps / "appmanifest_1.acf", text);
  _installed_games_from(root, root / "no-epic", {});
  return 0;
}
