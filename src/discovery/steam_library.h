// Finding Steam's data: the client's folder (registry, then the usual install
// folders) and its library folders (libraryfolders.vdf). Kept apart from the
// registry itself so the search order can be checked on every platform.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace taldrin {

using RegistryReader = std::function<RegistryText(RegistryHive, const std::string&, const std::string&)>;

// The Steam root found through `read` (nullptr: no registry on this
// platform), else the first existing folder of `fallbacks`.
std::optional<std::filesystem::path> _steam_root_from(const RegistryReader* read,
                                                      const std::vector<std::string>& fallbacks);

// The library paths named in the text of a libraryfolders.vdf, in file order,
// with the file's doubled backslashes undone.
std::vector<std::string> _library_paths_in(std::string_view vdf_text);

}  // namespace taldrin
