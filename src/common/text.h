// Text and path conversions. All text inside the program is UTF-8 in
// std::string; paths cross into std::filesystem through these helpers so that
// non-ASCII folder names survive on Windows, where paths are UTF-16.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace taldrin {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// UTF-16 conversions; invalid input becomes U+FFFD.
std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view wide);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace taldrin
