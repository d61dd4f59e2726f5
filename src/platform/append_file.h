// Appending to a file that several processes may write at once (the daily
// log): each call opens, appends and closes, so no handle stays open and every
// chunk lands at the current end of the file.
#pragma once
#include <filesystem>
#include <string_view>

namespace taldrin {

// Appends `data`, creating the file when it is missing. False on any failure.
bool append_file(const std::filesystem::path& path, std::string_view data);

}  // namespace taldrin
