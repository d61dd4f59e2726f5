// The estimated Epic library, used while no Epic account is linked: the games
// in the launcher's local catalogue cache plus the names of the installed
// Epic games. It usually holds too many titles, never fails, and skips what
// it cannot read.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "epic/epic_titles.h"

namespace taldrin {

// Namespaces the estimate leaves out (engine and Fortnite items).
inline const std::vector<std::string> _SKIP_NAMESPACES = {"ue", "fn"};

// The estimate from the launcher's data folder on this machine (_epic_data).
std::vector<std::string> epic_library();

// The estimate from the launcher's data folder (…\EpicGamesLauncher\Data).
std::vector<std::string> _epic_library_from(const std::filesystem::path& epic_data);

// Game titles of a catcache.bin file's bytes added to `titles`; stops quietly
// at the first thing it cannot read, keeping what it found before.
void add_catalog_cache_titles(const std::string& bytes, EpicTitles& titles);

}  // namespace taldrin
